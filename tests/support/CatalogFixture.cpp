#include "support/CatalogFixture.h"

#include "Catalog/Data/DBModUnit.h"
#include "support/TestServer.h"

namespace TestSupport {

CatalogFixture::CatalogFixture(unsigned networkPort, const QString& database) : m_mod(new TDBMod)
{
    if (networkPort == 0)
        startEmbedded();
    DBMod = m_mod;
    AppPath = QStringLiteral(VELMORA_SOURCE_DIR "/");
    if (networkPort) {
        m_mod->MyServer->setHost(QStringLiteral("127.0.0.1"));
        m_mod->MyServer->setPort(networkPort);
    }
    m_mod->MyServer->open();
    createCatalog(*m_mod->MyServer, database);
}

CatalogFixture::~CatalogFixture()
{
    delete m_mod;
    DBMod = nullptr;
}

QString CatalogFixture::scalar(const QString& sql) const
{
    Data::Query q(m_mod->MyServer);
    q.setSql(sql);
    q.open();
    // A query with no rows gives an empty string.
    return q.isEmpty() ? QString() : q.field(0)->asString();
}

} // namespace TestSupport
