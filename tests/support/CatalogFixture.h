#pragma once

#include <QString>

class TDBMod;

namespace TestSupport {

// A data module on a fresh catalogue in the embedded server (or, with a port, on
// a network server at 127.0.0.1): the global DBMod for the life of the fixture.
// AppPath points at the source tree, where schema/, templates/, ext/ and help/ live.
class CatalogFixture {
public:
    explicit CatalogFixture(unsigned networkPort = 0, const QString& database = QStringLiteral("velmora_test"));
    ~CatalogFixture();
    CatalogFixture(const CatalogFixture&) = delete;
    CatalogFixture& operator=(const CatalogFixture&) = delete;

    TDBMod* mod() const { return m_mod; }
    // The first column of the first row of a SELECT, as text.
    QString scalar(const QString& sql) const;

private:
    TDBMod* m_mod;
};

} // namespace TestSupport
