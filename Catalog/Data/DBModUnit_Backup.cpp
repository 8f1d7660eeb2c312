// The catalogue's backup: the whole database as an SQL script.
#include "Catalog/Data/DBModUnit.h"

#include "Platform/Data/Dump.h"

void TDBMod::MakeBackup(const QString& FileName, const std::function<void()>& Progress)
{
    Data::DumpWriter dump(*MyServer);
    dump.setProgress(Progress);
    dump.write(FileName);
}
