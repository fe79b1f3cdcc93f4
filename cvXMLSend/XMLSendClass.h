#pragma once

#include "Classes.h"

#include <QDateTime>
#include <QDomElement>

#include <functional>
#include <optional>

namespace cvxml {

// The parsed RXEnvio reply.
class clsRXAutentificacion final : public DispatchObject<clsRXAutentificacion>
{
public:
    static const ClassInfo info;
    static const MemberTable<clsRXAutentificacion> &table();
    QString className() const override;

    // Fills the fields as far as the reply allows and leaves the element holding the per-message
    // results or list entries in result; the trace records how far it got.
    bool ParseRXEnvio(const QString &xml, std::optional<QDomElement> &result);

    QString Usuario;
    QString Time;
    QString Resultado;
    QString Comentario;
    QString Saldo;
    QString Movil;
    QString Version;
    QString AuTrace;
    QString CADD;
    QString CUP;
    QString CERR;
};

class XMLSendClass final : public DispatchObject<XMLSendClass>
{
public:
    static const ClassInfo info;
    static const MemberTable<XMLSendClass> &table();
    QString className() const override;

    XMLSendClass() = default;
    ~XMLSendClass() override;

    bool SendXML(QString &sBuffer, QString &response, bool encode);
    bool SendXMLLista(QString &sBuffer, QString &response, bool encode);

    QString BuildXML();
    QString BuildXMLLista();
    bool PostXML(const QString &request, const QString &url, const QString &authentication,
                 bool lineBreak, QString &response, const QString &method);
    void ReadXMLResponse(const QString &reply);
    void ReadXMLListaResponse(const QString &reply);
    void SetTimeStamp(const QString &value) { TimeStamp = value; }
    void SetHash(const QString &value) { Hash = value; }

    // The held objects, created on first use.
    const std::shared_ptr<XMLMensajes> &mensajes();
    const std::shared_ptr<XMLListas> &listas();
    const std::shared_ptr<clsRXAutentificacion> &rxAutentificacion();

    QString Usuario;
    QString Remitente;
    QString App;
    QString Clave;
    QString Hash;
    QString TimeStamp;
    QString URL;
    QString Autentificacion;
    bool EnviarTodo = false;
    QString RXXML;
    QVariant Options;
    QString SendParam;
    QString Ltag, Lpass, Lborrar, Nborrar, Lresp, Lpri, Lacc;

private:
    // Raises an error, before anything is built, when a field sent as hex holds a character
    // beyond ISO-8859-1.
    void requireTextsCarried(bool lista);
    // The Autentificacion block; false when a field cannot be written as XML.
    bool appendAutentificacion(QString &out, const char *defaultApp, bool lista);
    bool send(QString &sBuffer, QString &response, bool encode, bool lista);
    void readResponse(const QString &reply, bool lista);
    void UpdateMensajeResults(const std::optional<QDomElement> &result);
    void LoadListasFromResponse(const std::optional<QDomElement> &result);

    std::shared_ptr<XMLMensajes> m_mensajes;
    std::shared_ptr<XMLListas> m_listas;
    std::shared_ptr<clsRXAutentificacion> m_rx;
};

// The clock requests are stamped with; tests and benchmarks may fix it.
void setBuildClock(std::function<QDateTime()> clock);

} // namespace cvxml
