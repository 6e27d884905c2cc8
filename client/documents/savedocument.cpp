#include "client/documents/tfwcheck.h"

bool TFwcheck::SaveDocument() { return false; }
