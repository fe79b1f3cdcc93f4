#pragma once

#include "runtime/automation.h"

#include <QHash>
#include <QString>

#include <functional>
#include <initializer_list>
#include <new>
#include <vector>

namespace cvxml {

// One member of a class's dispatch interface. Whatever access a member lacks stays empty; a
// property with arguments (a collection's Item) takes them in args like a method.
template <class T> struct Member
{
    const char *name;
    std::function<QVariant(T &, QVariantList &)> get;
    std::function<void(T &, const QVariant &, QVariantList &)> put;
    std::function<void(T &, const automation::ObjectRef &, QVariantList &)> putRef;
    std::function<QVariant(T &, QVariantList &)> method;
};

[[noreturn]] void throwUnknownMember(const QString &name);
[[noreturn]] void throwOutOfMemory();

// Callers only expect automation::Error from a member; running out of memory on a huge reply
// must reach them as one too.
template <class F> auto guarded(F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const std::bad_alloc &) {
        throwOutOfMemory();
    }
}

// A class's members in interface order, found by name without regard to case.
template <class T> class MemberTable
{
public:
    MemberTable(std::initializer_list<Member<T>> members) : m_members(members)
    {
        for (int i = 0; i < int(m_members.size()); ++i)
            m_index.insert(QString::fromLatin1(m_members[i].name).toLower(), i);
    }

    const Member<T> &find(const QString &name) const
    {
        const auto it = m_index.constFind(name.toLower());
        if (it == m_index.cend())
            throwUnknownMember(name);
        return m_members[*it];
    }

    const std::vector<Member<T>> &members() const { return m_members; }

private:
    std::vector<Member<T>> m_members;
    QHash<QString, int> m_index;
};

// Counts the library's live objects, so the server can tell whether it may be unloaded.
class LiveObject
{
public:
    LiveObject();
    LiveObject(const LiveObject &);
    ~LiveObject();
    static int count();
};

// Dispatch over a static member table (T::table()). As with late binding elsewhere, a property
// read may be made as a call and a method called as a property read; an empty name means the
// default member.
template <class T> class DispatchObject : public automation::Dispatch, private LiveObject
{
public:
    QVariant get(const QString &name, QVariantList &args) override
    {
        return guarded([&] {
            const Member<T> &m = member(name);
            if (m.get)
                return m.get(self(), args);
            if (m.method)
                return m.method(self(), args);
            throwUnknownMember(name);
        });
    }

    void put(const QString &name, const QVariant &value, QVariantList &args) override
    {
        guarded([&] {
            const Member<T> &m = member(name);
            if (!m.put)
                throwUnknownMember(name);
            m.put(self(), value, args);
        });
    }

    void putRef(const QString &name, const automation::ObjectRef &value,
                QVariantList &args) override
    {
        guarded([&] {
            const Member<T> &m = member(name);
            if (!m.putRef)
                throwUnknownMember(name);
            m.putRef(self(), value, args);
        });
    }

    QVariant call(const QString &name, QVariantList &args) override
    {
        return guarded([&] {
            const Member<T> &m = member(name);
            if (m.method)
                return m.method(self(), args);
            if (m.get)
                return m.get(self(), args);
            throwUnknownMember(name);
        });
    }

private:
    T &self() { return static_cast<T &>(*this); }
    const Member<T> &member(const QString &name) const
    {
        if (name.isEmpty()) {
            const QString fallback = defaultMember();
            if (fallback.isEmpty())
                throwUnknownMember(name);
            return T::table().find(fallback);
        }
        return T::table().find(name);
    }
};

} // namespace cvxml

#include "Values.h"

namespace cvxml {

// Members that only store or return a field.
template <class T> Member<T> textProperty(const char *name, QString T::*field, bool writable = true)
{
    Member<T> m{name, {}, {}, {}, {}};
    m.get = [field](T &o, QVariantList &args) {
        requireArgs(args, 0, 0);
        return QVariant(o.*field);
    };
    if (writable)
        m.put = [field](T &o, const QVariant &v, QVariantList &args) {
            requireArgs(args, 0, 0);
            o.*field = toText(v);
        };
    return m;
}

template <class T> Member<T> booleanProperty(const char *name, bool T::*field)
{
    Member<T> m{name, {}, {}, {}, {}};
    m.get = [field](T &o, QVariantList &args) {
        requireArgs(args, 0, 0);
        return QVariant(o.*field);
    };
    m.put = [field](T &o, const QVariant &v, QVariantList &args) {
        requireArgs(args, 0, 0);
        o.*field = toBoolean(v);
    };
    return m;
}

template <class T>
Member<T> method(const char *name, std::function<QVariant(T &, QVariantList &)> fn)
{
    return Member<T>{name, {}, {}, {}, std::move(fn)};
}

template <class T>
Member<T> readOnly(const char *name, std::function<QVariant(T &, QVariantList &)> fn)
{
    return Member<T>{name, std::move(fn), {}, {}, {}};
}

} // namespace cvxml
