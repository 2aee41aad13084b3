#pragma once
// The text a solved parameter is given in its field: the shortest decimal
// that reads back as the same single-precision value, in fixed notation with
// a point, as the parameter fields parse it (1.00023401f -> "1.000234").

#include <QString>

namespace Calibrate {

QString FieldText(float value);

} // namespace Calibrate
