#pragma once
#include <string>

#include "engine/Component.h"

namespace flycar {

class Label;
class World;

// A label written in the player's language: it keeps the English text the game was built with
// and shows its translation, again whenever the player picks another language, so a change of
// language shows at once on every screen that is up.
class TranslatedText : public Component {
 public:
  FLYCAR_COMPONENT(TranslatedText)

  std::string english;  // the text as the game writes it

  // Puts the translation of `english` on the label of this node.
  void Apply();
  // Writes every translated label of the world anew (after Words::Use); a label whose text the
  // game has rewritten since (a count, a timer) keeps what it shows.
  static void ApplyAll(World& world);
  // Gives a label its English text and shows its translation.
  static Label& On(Label& label, std::string english);

 private:
  std::string shown_;  // what Apply last put on the label
};

}  // namespace flycar
