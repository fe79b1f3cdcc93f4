#pragma once

#include "runtime/Dialogs.h"

namespace runtime {

// The real dialogs: QMessageBox, QInputDialog and QFileDialog.
class QtDialogs : public Dialogs
{
public:
    Answer messageBox(const MessageBoxRequest &request, QWidget *owner) override;
    std::optional<QString> inputBox(const InputBoxRequest &request, QWidget *owner) override;
    std::optional<QString> fileOpen(const FileOpenRequest &request, QWidget *owner) override;

    // "Bases de datos (*.mdb)|*.mdb|Todos|*.*" -> Qt's ";;"-separated name filters.
    static QStringList nameFilters(const QString &filter);
};

// Installs the Qt dialogs and the desktop's opener for addresses and files.
void installDesktopServices();

} // namespace runtime
