// CShaderFunction.h: GHAL3D::CShaderFunction, one function of a shader (the main program or a
// subroutine that starts at a LABEL), with its own instruction list, its callers and callees,
// and the results of the call-graph analysis.
//
// The analysis (AnalyzeCallGraph) gives the results of a depth-first walk over the callee
// arrays that visits a function again along every call path that reaches it:
//  - IsLive: the function is reached from where the analysis started;
//  - IsRecursive: the function lies on a call cycle (once set, stays set);
//  - HasRecursion and MaxStaticCallDepth: those of the function's last visit in that walk,
//    the depth being the number of call levels on the deepest call chain below the function
//    that does not run into a function already on the chain.
// The walk is never run as such: along every path it can take it gives the same answers, so
// the analysis needs to visit each function once, not once per path (which is exponential in
// a chain of diamonds). See CShaderFunctionCallGraph.cpp for the method and its bounds.
#pragma once

#include <cstdint>

#include "GHAL3D/allocator"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "tSTD/CArray.h"
#include "tSTD/CObject.h"
#include "tSTD/CString.h"

namespace GHAL3D
{
class CShaderFunction : public tSTD::CObject<CAllocator>
{
public:
    using CFunctionArray = tSTD::CArray<CShaderFunction*, CAllocator>;

    // Makes a function holding one reference with an empty instruction list; on failure out is
    // null and the result says why (8: no memory).
    static RETVAL Create(bool isMainFunction, unsigned int functionIndex,
                         unsigned int functionNumber, CShaderFunction*& out);
    // Releases one reference (destroying the function at zero) and nulls the pointer.
    static void Delete(CShaderFunction*& function);

    // Creates the empty instruction list.
    virtual RETVAL Initialize();

    bool IsMainFunction() const { return m_isMainFunction; }
    bool IsRecursive() const { return m_isRecursive; }
    bool HasRecursion() const { return m_hasRecursion; }
    bool IsLive() const { return m_isLive; }
    unsigned int MaxStaticCallDepth() const { return m_maxStaticCallDepth; }
    unsigned int GetFunctionIndex() const { return m_functionIndex; }
    unsigned int GetFunctionNumber() const { return m_functionNumber; }
    unsigned int GetNumCallSites() const { return m_callSites; }
    CShaderInstructionList* GetInstructionList() const { return m_instructionList; }
    unsigned int GetCalleeCount() const { return m_callees.GetSize(); }
    unsigned int GetCallerCount() const { return m_callers.GetSize(); }
    // Element i, or null beyond the count.
    CShaderFunction* GetCallee(unsigned int i) const { return m_callees.GetElement(i); }
    CShaderFunction* GetCaller(unsigned int i) const { return m_callers.GetElement(i); }
    // Neither the main function nor recursive.
    bool IsInlinable() const { return !m_isMainFunction && !m_isRecursive; }

    void AddCallSite() { ++m_callSites; }
    // Stores the list without taking a reference: the caller hands its reference over and
    // deals with the list held before.
    void SetInstructionList(CShaderInstructionList* list) { m_instructionList = list; }

    // Enter the function once in the callee or caller array: 1 (also when it is already
    // there), 8 when the array cannot grow, 2 for a null function.
    RETVAL AddCallee(CShaderFunction* function) { return AddFunction(function, m_callees); }
    RETVAL AddCaller(CShaderFunction* function) { return AddFunction(function, m_callers); }
    RETVAL AddFunction(CShaderFunction* function, CFunctionArray& functions);

    // Clears the analysis results, the call sites and the call-path mark, and empties both
    // arrays, releasing their storage.
    void InitCallGraph();

    // Analyses the call graph below this function as entered at call depth `depth` (0 for the
    // main function). Sets the results of every function reached; returns in `deepest` the
    // depth of the deepest call level reached (depth + this function's MaxStaticCallDepth),
    // in `recursionFound` this function's HasRecursion and in `cycleRest` the number of
    // levels above this one still on a cycle closed below (0 unless the walk starts inside
    // one). Cannot fail and allocates nothing.
    void AnalyzeCallGraph(unsigned int depth, unsigned int& cycleRest, unsigned int& deepest,
                          bool& recursionFound);

    // Hook for a text listing; prints nothing.
    void Print(tSTD::CString<CAllocator>& out) const;

protected:
    CShaderFunction(bool isMainFunction, unsigned int functionIndex, unsigned int functionNumber)
        : m_isMainFunction(isMainFunction), m_functionIndex(functionIndex),
          m_functionNumber(functionNumber)
    {
    }
    ~CShaderFunction() override;

private:
    class CCallGraphAnalysis;
    friend class CCallGraphAnalysis;

    // Working fields of one AnalyzeCallGraph, kept in the functions themselves so the
    // analysis needs no memory of its own. All zero outside an analysis.
    struct SCallGraphScratch
    {
        // Component search (strongly connected components).
        unsigned int m_index;          // discovery number, 0 when not yet reached
        unsigned int m_lowLink;        // lowest discovery number reachable on the search stack
        unsigned int m_nextCallee;     // next callee to look at in an explicit-stack walk
        bool m_onComponentStack;       // on the stack of functions without a component yet
        bool m_cyclic;                 // its component holds a cycle
        bool m_isEntry;                // called from another component
        bool m_onPath;                 // on the call path of the walk being replayed
        bool m_reachesTarget;          // reaches the component a last-entry search looks for
        CShaderFunction* m_stackNext;  // the component stack
        CShaderFunction* m_parent;     // the explicit-stack walk's caller
        CShaderFunction* m_component;  // representative function of its component
        CShaderFunction* m_orderNext;  // completed components, callees before callers
        unsigned int m_entryCount;     // on a representative: entry functions of the component
        CShaderFunction* m_firstEntry; // on a representative: one of them
        unsigned int m_freshHeight;    // depth below it when entered from another component
        unsigned int m_height;         // depth below it on the path being replayed
        uint64_t m_lastExit;           // order number of the last call into it from a replay
    };

    bool m_isMainFunction;
    unsigned int m_functionIndex;
    unsigned int m_functionNumber;
    bool m_isRecursive = false;
    bool m_hasRecursion = false;
    bool m_isLive = false;
    unsigned int m_maxStaticCallDepth = 0;
    unsigned int m_callPathMark = 0;
    CFunctionArray m_callers;
    CFunctionArray m_callees;
    unsigned int m_callSites = 0;
    CShaderInstructionList* m_instructionList = nullptr;
    SCallGraphScratch m_scratch = {};
};
} // namespace GHAL3D
