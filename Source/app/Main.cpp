// Padweave's entry point.

#include "PadweaveApplication.h"

START_JUCE_APPLICATION (PadweaveApplication)
