#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace kestrine {

class ServiceRegistry final
{
public:
    ~ServiceRegistry();
    void addErased(std::type_index type, std::shared_ptr<void> service, const char *name);
    void *findErased(std::type_index type, const char *name, bool required) const;
    void replaceErased(std::type_index type, std::shared_ptr<void> service);
    void removeErased(std::type_index type);
    void clear();

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> _services;
    std::vector<std::type_index> _order;
};

// The process-wide service registry: services are registered once at start-up and found by type.
// Registering a type twice or asking for one that is not registered is a programming error: it is
// logged with the type's name and asserts in debug builds.
class Services final
{
public:
    template <typename T>
    static void add(std::shared_ptr<T> service)
    {
        current().addErased(std::type_index(typeid(T)), std::move(service), typeid(T).name());
    }

    // Puts service in the place of the registered one (or registers it when none is).
    template <typename T>
    static void replace(std::shared_ptr<T> service)
    {
        current().replaceErased(std::type_index(typeid(T)), std::move(service));
    }

    // Deletes the registration; nothing when the type is not registered.
    template <typename T>
    static void remove()
    {
        current().removeErased(std::type_index(typeid(T)));
    }

    template <typename T>
    static T &find()
    {
        auto *service = current().findErased(std::type_index(typeid(T)), typeid(T).name(), true);
        return *static_cast<T *>(service);
    }

    // Null when the type is not registered; for services that are optional at a call site.
    template <typename T>
    static T *tryFind()
    {
        return static_cast<T *>(
            current().findErased(std::type_index(typeid(T)), typeid(T).name(), false));
    }

    template <typename T>
    static bool has()
    {
        return tryFind<T>() != nullptr;
    }

    // Empties the registry; services are released in reverse order of registration.
    static void clear();

    // Test switch: from now on every find, tryFind or has of a type that is not registered calls
    // missing with the type's readable name. An empty function ends it.
    static void reportMissingLookups(std::function<void(const QString &name)> missing);

    using Registry = ServiceRegistry;
    static Registry &current();

private:
    friend class ScopedServices;
};

// A registry of its own for the lifetime of this object (tests); the previous one comes back after.
class ScopedServices final
{
public:
    ScopedServices();
    ~ScopedServices();
    ScopedServices(const ScopedServices &) = delete;
    ScopedServices &operator=(const ScopedServices &) = delete;

private:
    std::unique_ptr<Services::Registry> _registry;
    Services::Registry *_previous;
};

} // namespace kestrine
