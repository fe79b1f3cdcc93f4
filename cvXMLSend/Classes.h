/*
 * Declares the message and list items, their two collections and the enumerator that walks them.
 * Each class pairs its ClassInfo identity with a static member table. The collections keep their
 * items in an ItemList, which is ordered, positioned from 1 and keyless. An Enumerator holds its
 * own vector of item references and a cursor into it.
 */
#pragma once

#include "MemberTable.h"

#include <QString>

#include <memory>
#include <vector>

namespace cvxml {

// Identity of a class as the platform's clients have always known it.
struct ClassInfo
{
    const char *name;
    const char *progId; // empty for classes only the library creates
    const char *clsid;
    const char *iid;
    // XMLMensajes is the only one of the four classes defined with a non-empty value here.
    const char *earlierIid; // also answered; empty when none
};

inline constexpr const char *kTypeLibraryId = "{8964C2FD-3655-45BA-A2C8-A3A947C9BBCD}";
// Version 1.1 of the type library named by kTypeLibraryId.
inline constexpr int kTypeLibraryMajor = 1;
inline constexpr int kTypeLibraryMinor = 1;

class XMLMensaje final : public DispatchObject<XMLMensaje>
{
public:
    static const ClassInfo info;
    static const MemberTable<XMLMensaje> &table();
    QString className() const override;

    QString Key;
    QString Destino;
    QString Mensaje;
    // Starts false. Add and AddContacto never set it; only the "Resultado" property changes it.
    bool Resultado = false;
    QString Comentario;
};

class XMLLista final : public DispatchObject<XMLLista>
{
public:
    static const ClassInfo info;
    static const MemberTable<XMLLista> &table();
    QString className() const override;

    QString Key;
    QString Movil;
    QString Name;
    QString Comentario;
};

// Walks a snapshot of a collection's items: Next gives the next item, or Empty at the end.
class Enumerator final : public DispatchObject<Enumerator>
{
public:
    explicit Enumerator(std::vector<automation::ObjectRef> items) : m_items(std::move(items)) {}
    static const MemberTable<Enumerator> &table();
    QString className() const override;

private:
    std::vector<automation::ObjectRef> m_items;
    // Index of the item Next returns next. It runs from 0 up to the item count, and reaching the
    // count means the walk is finished.
    size_t m_next = 0;
};

// The ordered item list of XMLMensajes and XMLListas: positions from 1, no keys.
template <class Item> class ItemList
{
public:
    const std::vector<std::shared_ptr<Item>> &items() const { return m_items; }
    // The vector size is narrowed to int, and positions run from 1 to this value.
    int Count() const { return int(m_items.size()); }
    const std::shared_ptr<Item> &at(int position) const;
    void append(std::shared_ptr<Item> item) { m_items.push_back(std::move(item)); }
    void remove(int position);
    automation::ObjectRef enumerator() const;

private:
    std::vector<std::shared_ptr<Item>> m_items;
};

class XMLMensajes final : public DispatchObject<XMLMensajes>
{
public:
    static const ClassInfo info;
    static const MemberTable<XMLMensajes> &table();
    QString className() const override;
    // A call on the collection with no member name goes to "Item", so clients can index it
    // directly. XMLListas names no default member.
    QString defaultMember() const override { return QStringLiteral("Item"); }

    std::shared_ptr<XMLMensaje> Add(const QString &id, const QString &destino,
                                    const QString &mensaje);
    std::shared_ptr<XMLMensaje> AddContacto(const QString &id, const QString &destino,
                                            const QString &mensaje, const QString &comentario);

    // Public so that the shared member templates in the source file can reach it through the
    // collection.
    ItemList<XMLMensaje> list;
};

class XMLListas final : public DispatchObject<XMLListas>
{
public:
    static const ClassInfo info;
    static const MemberTable<XMLListas> &table();
    QString className() const override;

    std::shared_ptr<XMLLista> Add(const QString &id, const QString &movil, const QString &name,
                                  const QString &comentario);

    ItemList<XMLLista> list;
};

} // namespace cvxml
