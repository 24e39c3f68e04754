// The one application object of the program. It registers itself when
// constructed; the backend's entry point starts it.
#include "ui/app.h"

CPelumoApp theApp;
