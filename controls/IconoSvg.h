#pragma once

#include <QIcon>

// A picture of the program's resources (":/icons/<name>.svg"), drawn at the size asked when it
// is asked; one icon per name for the program's run.
QIcon iconoSvg(const QString &name);
