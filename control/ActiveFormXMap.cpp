// The form's 2D map window.
#include "control/ActiveFormX.h"
#include "control/Form2D.h"

TForm2D* TActiveFormX::Form2D() {
    if (!Form2DWindow) Form2DWindow = new TForm2D(this);
    return Form2DWindow;
}

void TActiveFormX::FreeForm2D() {
    delete Form2DWindow;
    Form2DWindow = nullptr;
}
