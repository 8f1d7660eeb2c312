#pragma once

#include <QString>

namespace Data {
class Connection;
}

namespace Bench {

// What every benchmark is run with:
//   bench_<name> [<documents>] [--catalogue <program folder>]
// The number of documents is 100,000 when none is given. A program folder made
// by make_catalogue for that number is copied instead of generating the same
// documents again, so one run of the benchmarks generates each size once.
struct Size {
    static constexpr int DefaultDocuments = 100000;
    int documents = DefaultDocuments;
    QString catalogue;
};

// Reads the arguments after argv[0]; prints the usage and ends the process when
// they are not the ones above. Every benchmark calls it first, so it also sets
// the process up as the program's start does (the allocator's settings for
// page-sized buffers): both sides of every figure run as in the program.
Size sizeFromArguments(int argc, char** argv);

// The name of the benchmarks' catalogue database.
QString databaseName();

// Moves into a temporary folder, starts the embedded server there and opens on
// `connection` a catalogue of `size.documents` documents: a copy of the prepared
// one, or one created from the creation script and generated here.
void startCatalog(Data::Connection& connection, const Size& size);

// Creates the catalogue database on an open connection from the creation script
// and generates its documents.
void createCatalog(Data::Connection& connection, int documents);

// Fills an empty catalogue with `count` documents spread over 20 funds with 50
// inventories each, the derived columns filled as a post would.
void generateDocuments(Data::Connection& connection, int count);

// Makes a program folder as the program finds it beside its binary: the
// catalogue of `documents` documents in "data" under `folder` and the setup.ini
// that names it. The embedded server is ended cleanly afterwards, so the process
// cannot start it again.
void makeProgramFolder(const QString& folder, int documents);

// Copies a program folder made by makeProgramFolder into `folder`.
void copyProgramFolder(const QString& from, const QString& folder);

// Ends the process with the message when the catalogue on `connection` does not
// hold `documents` documents.
void expectDocuments(Data::Connection& connection, int documents);

} // namespace Bench
