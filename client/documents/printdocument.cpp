#include "client/documents/tfwcheck.h"

void TFwcheck::PrintDocument(bool) {}
