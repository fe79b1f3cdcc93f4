#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace runtime {

// Holds a per-user lock for as long as the object lives; a second process finds it taken.
class SingleInstance
{
public:
    explicit SingleInstance(const QString &lockPath = defaultLockPath());
    ~SingleInstance();

    bool isFirst() const { return m_first; }
    static QString defaultLockPath();

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_first = false;
};

} // namespace runtime
