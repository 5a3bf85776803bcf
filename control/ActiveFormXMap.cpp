// The form's 2D map window.
#include "control/ActiveFormX.h"
#include "control/Form2D.h"

TForm2D* TActiveFormX::Form2D() {
    if (!Form2DWindow) {
        Form2DWindow = new TForm2D(this);
        // However the window goes (its title bar's close button too), "2D" comes up with it.
        Form2DWindow->OnHidden = [this] { button2D_->setChecked(false); };
    }
    return Form2DWindow;
}

void TActiveFormX::FreeForm2D() {
    if (Form2DWindow) Form2DWindow->OnHidden = nullptr;
    delete Form2DWindow;
    Form2DWindow = nullptr;
}
