/*
 * Stores the roster id as a JSON string under one key of the registered PlainStore. Each call
 * looks the store up afresh and throws when it is absent.
 */
#include "shell/locked_view_marker.h"

#include "foundation/errors.h"
#include "foundation/plain_store.h"
#include "foundation/services.h"

namespace kestrine {

namespace {

PlainStore &store()
{
    PlainStore *found = Services::tryFind<PlainStore>();
    if (!found)
        throw StateError(QStringLiteral("The key/value store is not registered"));
    return *found;
}

} // namespace

QCoro::Task<> LockedViewMarker::save(QString listId)
{
    co_await store().setValue(kKey, Json(listId.toStdString()));
}

QCoro::Task<std::optional<QString>> LockedViewMarker::read()
{
    std::optional<QString> id;
    const std::optional<Json> value = store().value(kKey);
    // A stored value that is not a string reads as no id.
    if (value && value->is_string())
        id = QString::fromStdString(value->get<std::string>());
    co_return id;
}

QCoro::Task<> LockedViewMarker::clear()
{
    co_await store().remove(kKey);
}

} // namespace kestrine
