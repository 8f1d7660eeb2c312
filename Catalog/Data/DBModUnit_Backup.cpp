// The catalogue's backup: the whole database as an SQL script.
#include "Catalog/Data/DBModUnit.h"

#include "Platform/Data/Dump.h"
#include "Platform/Tasks/Progress.h"

void TDBMod::MakeBackup(const QString& FileName, Tasks::Progress& Progress)
{
    Data::DumpWriter dump(*MyServer);
    dump.setProgress([&Progress] { Progress.keepAlive(); });
    dump.write(FileName);
}
