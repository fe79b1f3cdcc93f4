#pragma once

#include <QString>

// The per-user settings store: text values by section and key under the application
// "Corvane Dadovezo SMS", kept in an INI file in the user's configuration folder.
namespace runtime::Settings {

inline constexpr const char *kApplication = "Corvane Dadovezo SMS";

QString get(const QString &section, const QString &key, const QString &defaultValue = {});
void set(const QString &section, const QString &key, const QString &value);
void remove(const QString &section, const QString &key);
bool contains(const QString &section, const QString &key);

// The folder holding the settings file and the program's other per-user files (key file,
// class registry). Tests point it at a temporary folder.
QString folder();
void setFolder(const QString &folder);
QString filePath();

} // namespace runtime::Settings
