/*
 * Holds the type-keyed service registry and the pointer that decides which registry the static
 * Services calls reach. The pointer starts at a registry that lives for the whole process.
 * ScopedServices points it at a registry of its own and restores the previous one when destroyed,
 * so scopes must end in reverse order of creation. Each registry keeps type-erased shared pointers
 * by type index, plus a vector of registration order that clear walks from the back. A lookup that
 * misses calls the optional reporter with the demangled name before returning null.
 */
#include "foundation/services.h"

#include <QDebug>

#include <cxxabi.h>

#include <cstdlib>

namespace kestrine {

namespace {

// Returned by reference so that ScopedServices can repoint it. The static registry behind it
// outlives every scope.
Services::Registry *&installedRegistry()
{
    static Services::Registry processRegistry;
    static Services::Registry *current = &processRegistry;
    return current;
}

std::function<void(const QString &)> &missingLookupReporter()
{
    static std::function<void(const QString &)> reporter;
    return reporter;
}

// "kestrine::HobbyCollectionService" for the mangled name of that type.
QString readableTypeName(const char *mangled)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free. On failure status is
    // nonzero and the mangled name is used as it stands.
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

} // namespace

void Services::reportMissingLookups(std::function<void(const QString &name)> missing)
{
    missingLookupReporter() = std::move(missing);
}

Services::Registry &Services::current()
{
    return *installedRegistry();
}

void Services::clear()
{
    current().clear();
}

ServiceRegistry::~ServiceRegistry()
{
    clear();
}

void ServiceRegistry::addErased(std::type_index type, std::shared_ptr<void> service,
                                   const char *name)
{
    if (_services.contains(type)) {
        qCritical("[Services] %s registered twice", name);
        Q_ASSERT_X(false, "Services::add", "service registered twice");
        return;
    }
    _services.emplace(type, std::move(service));
    _order.push_back(type);
}

void *ServiceRegistry::findErased(std::type_index type, const char *name, bool required) const
{
    auto found = _services.find(type);
    if (found != _services.end())
        return found->second.get();
    if (const auto &reporter = missingLookupReporter())
        reporter(readableTypeName(name));
    if (required) {
        qCritical("[Services] %s is not registered", name);
        Q_ASSERT_X(false, "Services::find", "service not registered");
    }
    return nullptr;
}

void ServiceRegistry::replaceErased(std::type_index type, std::shared_ptr<void> service)
{
    // A new type goes to the end of the release order; a replaced one keeps its original place.
    if (!_services.contains(type))
        _order.push_back(type);
    _services[type] = std::move(service);
}

void ServiceRegistry::removeErased(std::type_index type)
{
    if (_services.erase(type) > 0)
        std::erase(_order, type);
}

void ServiceRegistry::clear()
{
    // Erasing from the back releases the newest service first. If A is registered before B, B is
    // released before A.
    while (!_order.empty()) {
        _services.erase(_order.back());
        _order.pop_back();
    }
}

ScopedServices::ScopedServices()
    : _registry(std::make_unique<Services::Registry>())
    , _previous(installedRegistry())
{
    installedRegistry() = _registry.get();
}

ScopedServices::~ScopedServices()
{
    installedRegistry() = _previous;
}

} // namespace kestrine
