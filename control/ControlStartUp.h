#pragma once
// What loading the control's module does: the plug-in services class registered by name, so that
// the form's plug-in manager can create it. Runs once however often it is called.
void ControlModuleStartUp();
