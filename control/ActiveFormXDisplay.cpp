// The form's side of the visual options: its window and its sound system.
#include "control/ActiveFormX.h"
#include "control/FormDisplayEditor.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "scenery/Sound.h"
#include "traffic/DriverClass.h"

TFormDisplayEditor* TActiveFormX::DisplayEditor() {
    if (!formDisplayEditor_) {
        formDisplayEditor_ = new TFormDisplayEditor(this);
        formDisplayEditor_->InTunnel = [this] { return Driver() && Driver()->InTunnel(); };
    }
    return formDisplayEditor_;
}

namespace display_editor {
// The form whose options window a car in a tunnel locks the light items of: the user's car and a
// script's car both belong to the form that is shown.
TActiveFormX* TunnelLightingForm = nullptr;
} // namespace display_editor

void TActiveFormX::WireTunnelLighting(bool on) {
    using display_editor::TunnelLightingForm;
    if (on) {
        TunnelLightingForm = this;
        DriverClass::LightItemsHook = [](bool enable) {
            if (TunnelLightingForm) TunnelLightingForm->DisplayEditor()->EnableLightItems(enable);
        };
    } else if (TunnelLightingForm == this) {
        TunnelLightingForm = nullptr;
        DriverClass::LightItemsHook = nullptr;
    }
}

SoundSystemClass* TActiveFormX::MakeSoundSystem() {
    if (!soundSystem_) soundSystem_ = std::make_unique<SoundSystemClass>();
    return soundSystem_.get();
}

void TActiveFormX::FreeSoundSystem() {
    soundSystem_.reset();
}
