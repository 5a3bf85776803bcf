// The form's side of the visual options: its window and its sound system.
#include "control/ActiveFormX.h"
#include "control/FormDisplayEditor.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "scenery/Sound.h"

TFormDisplayEditor* TActiveFormX::DisplayEditor() {
    if (!formDisplayEditor_) formDisplayEditor_ = new TFormDisplayEditor(this);
    return formDisplayEditor_;
}

SoundSystemClass* TActiveFormX::MakeSoundSystem() {
    if (!soundSystem_) soundSystem_ = std::make_unique<SoundSystemClass>();
    return soundSystem_.get();
}

void TActiveFormX::FreeSoundSystem() {
    soundSystem_.reset();
}
