#pragma once

// SIGTERM, SIGINT and SIGHUP as a request to close: the handler only wakes the event loop, which closes
// every window and leaves the loop, so the program ends through its normal close (what it cleans up on
// the way out is cleaned up). A second one ends the process at once; one the program was started
// ignoring stays ignored. Needs the application object; call it before the loop runs. Later calls change
// nothing.
void CloseOnTerminationSignals();
