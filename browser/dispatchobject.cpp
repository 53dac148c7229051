// The dispatch bases have no code of their own; their meta-objects are made here.
#include "browser/dispatchobject.h"
#include "moc_dispatchobject.cpp"
