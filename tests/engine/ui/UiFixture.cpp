/*
 * Installs the presentation systems out of line, keeping engine/Presentation.h out of the header.
 */
#include "UiFixture.h"

#include "engine/Presentation.h"

namespace flycar::test {

void UiTest::InstallPresentation() { InstallPresentationSystems(*world, true, false); }

}  // namespace flycar::test
