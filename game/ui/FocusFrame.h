#pragma once

namespace flycar {

class Node;
class UiRect;

// Shows the focus frame around the target element (a few design pixels out, scaled with its
// canvas), or hides it when there is no target.
void PlaceFocusFrame(Node& focusFrame, const UiRect* target);

}  // namespace flycar
