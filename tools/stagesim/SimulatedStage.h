#pragma once
// The mechanics of the simulated stage: where it is and how it moves.
//
// Coordinates are the ones an operator reads off the measuring program, in
// millimetres and relative to the origin that the last zero command set. The
// stage moves only when time is advanced, so tests drive it with any clock.

#include <QtGlobal>

namespace stagesim {

struct Vec3 {
    double x = 0;
    double y = 0;
    double z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, double f) { return {a.x * f, a.y * f, a.z * f}; }
};

class SimulatedStage {
public:
    enum class Motion {
        Wander, // a slow, smooth path around the start point, as if the joystick were used
        Still,  // stays where it is
    };
    // Axis restriction: all three axes, or X, Y or Z only.
    enum class Axes { All, XOnly, YOnly, ZOnly };

    explicit SimulatedStage(Vec3 start = {}, Motion motion = Motion::Wander);

    // Moves the stage to the moment `ms` (milliseconds on any monotonic clock;
    // the first call only sets the clock).
    void advanceTo(qint64 ms);

    Vec3 position() const { return absolute_ - origin_; }
    // Where the last zero command put the origin, in the stage's own frame.
    Vec3 origin() const { return origin_; }
    // Puts the stage at once at `p` (relative to the origin); a travel to a
    // go-to target is abandoned.
    void setPosition(Vec3 p);
    // Travels in a straight line to `target` (relative to the origin) and stops there.
    void goTo(Vec3 target);
    // The current position becomes the origin.
    void zero();

    void setMotion(Motion motion);
    Motion motion() const { return motion_; }
    bool travelling() const { return travelling_; }
    // The moment (on the clock of advanceTo) the last go-to arrived, or -1
    // while travelling or before any go-to.
    qint64 arrivedAtMs() const { return travelling_ ? -1 : arrivedMs_; }
    void setAxes(Axes axes) { axes_ = axes; }
    Axes axes() const { return axes_; }
    // Coarse moves the joystick path several times faster than fine.
    void setCoarse(bool coarse) { coarse_ = coarse; }
    bool coarse() const { return coarse_; }

    // The stage cannot leave this range (absolute millimetres on every axis),
    // so that every position fits the six digits of a count field.
    static constexpr double TravelLimit = 500.0;
    static constexpr double GoToSpeed = 10.0;   // mm/s
    static constexpr double CoarseFactor = 4.0; // coarse against fine

private:
    Vec3 pathAt(double phase) const;

    Vec3 absolute_;
    Vec3 origin_;
    Vec3 target_;
    Motion motion_;
    Axes axes_ = Axes::All;
    bool coarse_ = false;
    bool travelling_ = false;
    double phase_ = 0; // seconds of joystick path, scaled by the speed
    qint64 lastMs_ = -1;
    qint64 arrivedMs_ = -1;
};

} // namespace stagesim
