#pragma once
// The port locator's name "scan", its version (that of its version resource)
// and its application title "Automatic Tavlin Hardware Locator".

void SetScanIdentity();
