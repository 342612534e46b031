// InterfaceFactoryTable.h: the family tables of the interface factories of a context, the one
// place where the core family of a PLATFORM chooses an implementation class.
//
// Every factory of the context's interfaces (and the command transport's command processor)
// reads its row of the active table: per core family 0 to 9 the name of the implementation
// class and its constructor, one entry for every family beyond 9, and the value a family
// without an implementation answers. A family whose class exists in name but whose
// constructor is not linked in answers 2 with nothing allocated; a factory that serves every
// family has the same entry in every position.
//
// The table is data: the built-in one is active unless a test installs its own with
// CScopedInterfaceFactoryTable for the length of a test, so the context's creation order,
// its unwinding and its getters can be driven with doubles of the interfaces.
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/CContext.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/RETVAL.h"

namespace GHAL3D
{
class CPrivatePrimitiveProcessor;
class CPrivateResourceManager;
class CPrivateCommandTransport;
class CCommandProcessor;
class CPrivateQueryProcessor;
class CPrivateStateProcessor;
class CPrivateVertexFetchStream;
class CPrivateClearProcessor;
class CPrivateConstantBufferStream;
class CIndirectStateMemoryManager;
class CStateProcessorCache;
class CStateProcessorStream;

// Core families with a row position of their own (the LIR factories know families up to 9).
constexpr unsigned int kFactoryFamilyCount = 10;

template <class T, class Owner> struct SFactoryEntry
{
    typedef T* (*PFNCONSTRUCT)(Owner* owner);

    const char* implementation; // null: the family is not supported
    PFNCONSTRUCT construct;     // non-throwing new of the class; null: not linked in
};

template <class T, class Owner> struct SFamilyFactory
{
    typedef SFactoryEntry<T, Owner> Entry;

    RETVAL unsupported; // answer for a family without implementation
    Entry families[kFactoryFamilyCount];
    Entry otherFamilies; // every family from kFactoryFamilyCount up

    const Entry& For(unsigned int family) const
    {
        return family < kFactoryFamilyCount ? families[family] : otherFamilies;
    }
};

struct SInterfaceFactoryTable
{
    SFamilyFactory<CPrivatePrimitiveProcessor, CContext> primitiveProcessor;
    SFamilyFactory<CPrivateResourceManager, CContext> resourceManager;
    SFamilyFactory<CPrivateCommandTransport, CContext> commandTransport;
    SFamilyFactory<CCommandProcessor, CPrivateCommandTransport> commandProcessor;
    SFamilyFactory<CPrivateQueryProcessor, CContext> queryProcessor;
    SFamilyFactory<CPrivateStateProcessor, CContext> stateProcessor;
    SFamilyFactory<CPrivateVertexFetchStream, CContext> vertexFetchStream;
    SFamilyFactory<CPrivateClearProcessor, CContext> clearProcessor;
    SFamilyFactory<CPrivateConstantBufferStream, CContext> constantBufferStream;
    // Made by the state processor's cache, for the family of the cache's context.
    SFamilyFactory<CIndirectStateMemoryManager, CStateProcessorCache> indirectStateMemoryManager;
    // Made by the Gen4 state processor's Initialize, for the family of its context: its cache
    // manager and its stream.
    SFamilyFactory<CStateProcessorCache, CPrivateStateProcessor> stateProcessorCache;
    SFamilyFactory<CStateProcessorStream, CPrivateStateProcessor> stateProcessorStream;
};

// The built-in table.
const SInterfaceFactoryTable& DefaultInterfaceFactoryTable();
// The table the factories read now.
const SInterfaceFactoryTable& ActiveInterfaceFactoryTable();

// Makes a table active for its own life and restores the one before it afterwards. The table
// must outlive the object. Scopes nest; they are not meant to overlap across threads.
class CScopedInterfaceFactoryTable
{
public:
    explicit CScopedInterfaceFactoryTable(const SInterfaceFactoryTable& table);
    ~CScopedInterfaceFactoryTable();
    CScopedInterfaceFactoryTable(const CScopedInterfaceFactoryTable&) = delete;
    CScopedInterfaceFactoryTable& operator=(const CScopedInterfaceFactoryTable&) = delete;

private:
    const SInterfaceFactoryTable* m_pPrevious;
};

// The constructor of a table entry: a new Impl for the owner, null when storage runs out.
template <class Impl, class T, class Owner> T* ConstructInterface(Owner* owner)
{
    return new Impl(owner);
}

// A factory's Create: the family's class made by the object convention (one reference, then
// Initialize), or out null with the row's value for an unsupported family, 2 for a family
// whose class is not linked in and 8 when storage runs out. With Finalized, a failed
// Initialize is undone by the object's Finalize before the release.
template <bool Finalized = false, class T, class Owner>
RETVAL CreateForFamily(const SFamilyFactory<T, Owner>& factory, unsigned int family, Owner* owner,
                       T*& out)
{
    out = nullptr;
    const SFactoryEntry<T, Owner>& entry = factory.For(family);
    if (entry.implementation == nullptr)
    {
        return factory.unsupported;
    }
    if (entry.construct == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    return CompleteCreate<Finalized>(entry.construct(owner), out);
}

// The Create of an interface of the context: its row of the active table for the context's
// core family; 2 with out null for a null context.
template <bool Finalized = false, class T>
RETVAL CreateContextInterface(SFamilyFactory<T, CContext> SInterfaceFactoryTable::*row,
                              CContext* context, T*& out)
{
    out = nullptr;
    if (context == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    return CreateForFamily<Finalized>(ActiveInterfaceFactoryTable().*row,
                                      context->Platform().CoreFamily, context, out);
}
} // namespace GHAL3D
