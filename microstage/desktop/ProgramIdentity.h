#pragma once
// The measuring program's name "microstage", its version and its
// application title "TavlinSoft".

void SetMicrostageIdentity();
