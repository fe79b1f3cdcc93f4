/*
 * Gives the four collection classes and the enumerator the members that late-bound clients reach
 * by name, each held in a static table that is built on its first call and then shared by every
 * instance. A collection keeps its items in an ItemList, whose positions run from 1. Item, Remove
 * and the enumerator all go through that list, so the same bounds check guards every positional
 * access. NewEnum hands out an Enumerator that walks a copy of the item references taken when it
 * is created.
 */
#include "Classes.h"

namespace cvxml {

namespace {
// Prefixes the library name, so XMLMensaje gives "cvXMLSend.XMLMensaje".
QString qualified(const ClassInfo &info)
{
    return QStringLiteral("cvXMLSend.") + QLatin1String(info.name);
}

template <class T> QVariant object(const std::shared_ptr<T> &item)
{
    return automation::toVariant(item);
}
} // namespace

// The two item classes have an empty progId, and only XMLMensajes answers to an earlier interface
// id as well.
const ClassInfo XMLMensaje::info{"XMLMensaje", "", "{ECE28B86-C85A-4373-AA43-7DC70F7B4BA3}",
                                 "{E181E270-1395-46B3-B1D6-1BBEC7261820}", ""};
const ClassInfo XMLLista::info{"XMLLista", "", "{FBEF43CC-EC40-469A-9C5A-376AA60D6F3B}",
                               "{514D0C60-0485-4ABB-8974-F3D13D8BEEC2}", ""};
const ClassInfo XMLMensajes::info{
    "XMLMensajes", "cvXMLSend.XMLMensajes", "{58FBC313-E945-4535-B286-E33522D39EA8}",
    "{628E424C-5B29-4FB8-A3B8-5F71A1D0D38F}", "{8401E0C5-B48A-4EDE-BEC5-9BAD3FEF57EB}"};
const ClassInfo XMLListas::info{"XMLListas", "cvXMLSend.XMLListas",
                                "{5B51960C-E1F6-4D9A-BF2A-8EB9FB13A98C}",
                                "{3A3742E6-3561-4ABB-95A5-C219B06F302D}", ""};

QString XMLMensaje::className() const
{
    return qualified(info);
}
QString XMLLista::className() const
{
    return qualified(info);
}
QString XMLMensajes::className() const
{
    return qualified(info);
}
QString XMLListas::className() const
{
    return qualified(info);
}
// Enumerator has no ClassInfo, so its name is written out here.
QString Enumerator::className() const
{
    return QStringLiteral("cvXMLSend.Enumerator");
}

const MemberTable<XMLMensaje> &XMLMensaje::table()
{
    using T = XMLMensaje;
    static const MemberTable<T> t{
        textProperty<T>("Key", &T::Key),
        textProperty<T>("Comentario", &T::Comentario),
        booleanProperty<T>("Resultado", &T::Resultado),
        textProperty<T>("Mensaje", &T::Mensaje),
        textProperty<T>("Destino", &T::Destino),
    };
    return t;
}

const MemberTable<XMLLista> &XMLLista::table()
{
    using T = XMLLista;
    static const MemberTable<T> t{
        textProperty<T>("Key", &T::Key),
        textProperty<T>("Comentario", &T::Comentario),
        textProperty<T>("Name", &T::Name),
        textProperty<T>("Movil", &T::Movil),
    };
    return t;
}

const MemberTable<Enumerator> &Enumerator::table()
{
    using T = Enumerator;
    static const MemberTable<T> t{
        method<T>("Next",
                  [](T &e, QVariantList &args) {
                      requireArgs(args, 0, 0);
                      // Past the last item, Next returns an empty QVariant and leaves m_next where
                      // it is, so later calls also return empty.
                      if (e.m_next >= e.m_items.size())
                          return QVariant();
                      // The post-increment returns the item at m_next and then moves past it: with
                      // 2 items, Next, Next, Next yields item 1, item 2, then empty.
                      return automation::toVariant(e.m_items[e.m_next++]);
                  }),
        method<T>("Skip",
                  [](T &e, QVariantList &args) {
                      requireArgs(args, 1, 1);
                      const int n = positionArg(args, 0);
                      // A negative count is refused before it is converted to size_t.
                      if (n < 0)
                          raise(automation::kErrInvalidCall,
                                QStringLiteral("Invalid procedure call or argument"));
                      // The position is capped at the item count, so skipping past the end stops
                      // there. With 3 items, m_next 1 and Skip 5, m_next becomes 3 and Skip
                      // returns false.
                      e.m_next = qMin(e.m_items.size(), e.m_next + size_t(n));
                      return QVariant(e.m_next < e.m_items.size());
                  }),
        method<T>("Reset",
                  [](T &e, QVariantList &args) {
                      requireArgs(args, 0, 0);
                      e.m_next = 0;
                      return QVariant();
                  }),
        method<T>("Clone",
                  [](T &e, QVariantList &args) {
                      requireArgs(args, 0, 0);
                      // The clone gets its own copy of the snapshot vector and starts at the same
                      // position. From then on, moving one enumerator does not move the other.
                      auto copy = std::make_shared<Enumerator>(e.m_items);
                      copy->m_next = e.m_next;
                      return automation::toVariant(copy);
                  }),
    };
    return t;
}

template <class Item> const std::shared_ptr<Item> &ItemList<Item>::at(int position) const
{
    // Positions count from 1. With Count 2, both 0 and 3 are out of range.
    if (position < 1 || position > Count())
        raise(automation::kErrSubscript, QStringLiteral("Subscript out of range"));
    return m_items[size_t(position - 1)];
}

template <class Item> void ItemList<Item>::remove(int position)
{
    // Called only for its range check, so an invalid position is reported before anything is
    // erased. Items after the removed one shift down by one position.
    at(position);
    m_items.erase(m_items.begin() + (position - 1));
}

template <class Item> automation::ObjectRef ItemList<Item>::enumerator() const
{
    // Copies the current item references into the enumerator. Items added or removed afterwards do
    // not change an enumeration already started.
    return std::make_shared<Enumerator>(
        std::vector<automation::ObjectRef>(m_items.begin(), m_items.end()));
}

// Only these two item types get the member definitions above, which live in this file rather than
// the header.
template class ItemList<XMLMensaje>;
template class ItemList<XMLLista>;

std::shared_ptr<XMLMensaje> XMLMensajes::Add(const QString &id, const QString &destino,
                                             const QString &mensaje)
{
    // Add checks no key for duplicates, so two items may share a Key.
    auto item = std::make_shared<XMLMensaje>();
    item->Key = id;
    item->Destino = destino;
    item->Mensaje = mensaje;
    list.append(item);
    return item;
}

std::shared_ptr<XMLMensaje> XMLMensajes::AddContacto(const QString &id, const QString &destino,
                                                     const QString &mensaje,
                                                     const QString &comentario)
{
    // The item is already appended by Add when the comment is set. The caller and the list
    // therefore see the same object.
    auto item = Add(id, destino, mensaje);
    item->Comentario = comentario;
    return item;
}

std::shared_ptr<XMLLista> XMLListas::Add(const QString &id, const QString &movil,
                                         const QString &name, const QString &comentario)
{
    auto item = std::make_shared<XMLLista>();
    item->Key = id;
    item->Movil = movil;
    item->Name = name;
    item->Comentario = comentario;
    list.append(item);
    return item;
}

namespace {
// Item, Count, Remove and NewEnum are the same for both collections.
template <class T> Member<T> itemMember()
{
    return readOnly<T>("Item", [](T &c, QVariantList &args) {
        requireArgs(args, 1, 1);
        // The argument is taken as a 1-based position, so "Item" shares the range check of
        // ItemList::at.
        return object(c.list.at(positionArg(args, 0)));
    });
}
template <class T> Member<T> countMember()
{
    return readOnly<T>("Count", [](T &c, QVariantList &args) {
        requireArgs(args, 0, 0);
        return QVariant(c.list.Count());
    });
}
template <class T> Member<T> removeMember()
{
    return method<T>("Remove", [](T &c, QVariantList &args) {
        requireArgs(args, 1, 1);
        c.list.remove(positionArg(args, 0));
        return QVariant();
    });
}
template <class T> Member<T> enumMember(const char *name)
{
    return readOnly<T>(name, [](T &c, QVariantList &args) {
        requireArgs(args, 0, 0);
        return automation::toVariant(c.list.enumerator());
    });
}
} // namespace

const MemberTable<XMLMensajes> &XMLMensajes::table()
{
    using T = XMLMensajes;
    static const MemberTable<T> t{
        method<T>("Add",
                  [](T &c, QVariantList &args) {
                      requireArgs(args, 3, 3);
                      // The argument order is id, destination, message, matching the native Add.
                      return object(c.Add(textArg(args, 0), textArg(args, 1), textArg(args, 2)));
                  }),
        itemMember<T>(),
        countMember<T>(),
        removeMember<T>(),
        enumMember<T>("NewEnum"),
        // The standard enumeration reaches NewEnum under this name.
        enumMember<T>("_NewEnum"),
        method<T>("AddContacto",
                  [](T &c, QVariantList &args) {
                      requireArgs(args, 4, 4);
                      return object(c.AddContacto(textArg(args, 0), textArg(args, 1),
                                                  textArg(args, 2), textArg(args, 3)));
                  }),
    };
    return t;
}

const MemberTable<XMLListas> &XMLListas::table()
{
    using T = XMLListas;
    static const MemberTable<T> t{
        method<T>("Add",
                  [](T &c, QVariantList &args) {
                      // XMLListas takes id, mobile, name and comment, in that order.
                      requireArgs(args, 4, 4);
                      return object(c.Add(textArg(args, 0), textArg(args, 1), textArg(args, 2),
                                          textArg(args, 3)));
                  }),
        itemMember<T>(),
        countMember<T>(),
        removeMember<T>(),
        enumMember<T>("NewEnum"),
    };
    return t;
}

} // namespace cvxml
