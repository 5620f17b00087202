#include "script/interpreter/Host.h"

#include <QRandomGenerator64>

namespace Script {

Host::~Host() = default;

void Host::checkpoint() {}

void Host::log(int, const QString&) {}

QDate Host::today()
{
    return QDate::currentDate();
}

double Host::random()
{
    // 53 random bits: a uniform double in [0, 1).
    return double(QRandomGenerator64::global()->generate() >> 11) * 0x1.0p-53;
}

bool Host::table(const QString&, Value*)
{
    return false;
}

bool Host::call(const QString&, const std::vector<Value>&, Value*)
{
    return false;
}

void Host::beginWork(const QString&, const QString&) {}

void Host::endWork(const QString&, bool) {}

void Host::report(const QString&, const QString&) {}

void Host::metric(const QString&, const Value&, const QString&) {}

void Host::beginSection(const QString&, const QString&) {}

void Host::endSection() {}

void Host::item(const QString&, const Value&) {}

void Host::showTable(const Value&) {}

void Host::say(const QString&) {}

void Host::update(const QString&, const Value&, const QString&) {}

void Host::ranking(const Value&, const QString&, const QString&) {}

void Host::document(const QString&, const QString&) {}

void Host::round(int, int) {}

void Host::view(ViewKind) {}

void Host::role(const QString&) {}

void Host::progress(double, const QString&) {}

Value Host::wait(const QString&, const QString&, const Value& choices)
{
    if (choices.isList() && !choices.list()->items.empty())
        return choices.list()->items.front();
    return Value();
}

int Host::parallelism()
{
    return 1;
}

void Host::beginParallel(int) {}

void Host::endParallel() {}

void Host::beginBranch(int, int) {}

void Host::endBranch(int, const QString&) {}

} // namespace Script
