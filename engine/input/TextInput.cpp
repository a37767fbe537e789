/*
 * Passes typed text, deletions and IME composition to the client that has the focus, and drops
 * them when none has.
 */
#include "engine/input/TextInput.h"

namespace eng {

void TextInput::Attach(TextInputClient* client, Rect area) {
  if (focus_ == client) return;
  TextInputClient* old = focus_;
  focus_ = client;
  if (old) old->OnInputDetached();
  // OnInputDetached may have moved the focus again, so the keyboard starts only if `client` still
  // has it.
  if (backend_ && focus_ == client) {
    Size px = backend_->PixelSize();
    float k = backend_->PixelsPerPoint();
    // Flips y: with k 1 and height 600, an area from y 100 to 130 starts at 470.
    backend_->StartTextInput(Rect(area.MinX() * k, px.height - area.MaxY() * k, area.size.width * k,
                                  area.size.height * k));
  }
}

void TextInput::Detach(TextInputClient* client) {
  if (!client || focus_ != client) return;
  focus_ = nullptr;
  if (backend_) backend_->StopTextInput();
  client->OnInputDetached();
}

void TextInput::Insert(std::string_view utf8) {
  if (focus_) focus_->InsertText(utf8);
}
void TextInput::Backspace() {
  if (focus_) focus_->DeleteBackward();
}
void TextInput::Return() {
  if (focus_) focus_->InsertReturn();
}
void TextInput::Compose(std::string_view utf8) {
  if (focus_) focus_->SetComposition(utf8);
}

}  // namespace eng
