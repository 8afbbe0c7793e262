/*
 * Keeps labels in the player's language by remembering both the English source and the text last
 * written, so a later pass can tell its own text from what the game has put there since.
 */
#include "game/ui/TranslatedText.h"

#include "engine/Node.h"
#include "engine/Words.h"
#include "engine/World.h"
#include "engine/ui/Label.h"

namespace flycar {

void TranslatedText::Apply() {
  if (auto* label = node().GetComponent<Label>()) {
    shown_ = Words::Text(english);
    label->SetText(shown_);
  }
}

void TranslatedText::ApplyAll(World& world) {
  for (TranslatedText* t : world.FindComponents<TranslatedText>()) {
    const auto* label = t->node().GetComponent<Label>();
    // A timer that now reads 0:42 differs from shown_, so its live value survives the change.
    if (label && label->text == t->shown_) t->Apply();
  }
}

Label& TranslatedText::On(Label& label, std::string english) {
  if (!Words::NeedsWords(english)) {  // a number, a sign: nothing to translate
    label.SetText(std::move(english));
    return label;
  }
  // Reusing the component lets a second call replace the English text instead of adding a rival.
  auto* translated = label.node().GetComponent<TranslatedText>();
  if (!translated) translated = &label.node().AddComponent<TranslatedText>();
  translated->english = std::move(english);
  translated->Apply();
  return label;
}

}  // namespace flycar
