#pragma once
// Sound playback by file name and the default beep, behind one interface so
// that tests record what was played.

#include <QString>

namespace platform {

class ISounds {
public:
    virtual ~ISounds() = default;

    // Plays a sound by file name ("hello.wav", "chimes.wav", "Chimes.wav"),
    // synchronously, without running a nested event loop. The name is
    // resolved without regard to case: a file of that name in the program's
    // data folder first, then the sounds shipped with the program. Without a
    // sound device nothing plays, silently.
    virtual void play(const QString& name) = 0;

    // The platform's default message beep.
    virtual void beep() = 0;
};

} // namespace platform
