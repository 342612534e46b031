// g575_exportsTest.cpp: the built plug-in exports exactly its external entries and data.
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "support/FrontEndFixture.h"
#include "support/PluginFixture.h"

// The host resolves the entries by name with its own types; every entry it resolves must have
// exactly that type in the plug-in.
#define GFXTEST_ENTRY_HAS_HOST_TYPE(name, type)                                                    \
    static_assert(std::is_same<decltype(&::name), type>::value, #name " differs from " #type);
GFX_HOST_PLUGIN_ENTRIES(GFXTEST_ENTRY_HAS_HOST_TYPE)
#undef GFXTEST_ENTRY_HAS_HOST_TYPE

namespace
{
// The bytes of a file, read in one piece (the plug-in with its debug information is large);
// empty when it cannot be read.
std::vector<char> ReadImage(const char* path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? std::streamoff(file.tellg()) : 0;
    std::vector<char> image(size > 0 ? size_t(size) : 0);
    file.seekg(0);
    if (image.empty() || !file.read(image.data(), std::streamsize(image.size())))
    {
        image.clear();
    }
    return image;
}

// Names of the defined symbols in the symbol tables of one section type (SHT_DYNSYM, the
// dynamic table; SHT_SYMTAB, the full one) of a 64-bit ELF image, global and weak ones only or
// local ones too; empty when the image cannot be read as one.
std::vector<std::string> DefinedSymbols(const std::vector<char>& image, uint32_t sectionType,
                                        bool locals)
{
    std::vector<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr))
    {
        return names;
    }
    const Elf64_Ehdr* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_shentsize != sizeof(Elf64_Shdr) ||
        header->e_shoff + header->e_shnum * sizeof(Elf64_Shdr) > image.size())
    {
        return names;
    }
    const Elf64_Shdr* sections =
        reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    for (uint32_t s = 0; s < header->e_shnum; ++s)
    {
        const Elf64_Shdr& symbols = sections[s];
        if (symbols.sh_type != sectionType || symbols.sh_link >= header->e_shnum ||
            symbols.sh_offset + symbols.sh_size > image.size())
        {
            continue;
        }
        const Elf64_Shdr& strings = sections[symbols.sh_link];
        if (strings.sh_offset + strings.sh_size > image.size())
        {
            continue;
        }
        const char* text = image.data() + strings.sh_offset;
        const size_t count = symbols.sh_size / sizeof(Elf64_Sym);
        const Elf64_Sym* table =
            reinterpret_cast<const Elf64_Sym*>(image.data() + symbols.sh_offset);
        for (size_t i = 0; i < count; ++i)
        {
            const unsigned bind = ELF64_ST_BIND(table[i].st_info);
            if (table[i].st_shndx == SHN_UNDEF ||
                (bind != STB_GLOBAL && bind != STB_WEAK && !(locals && bind == STB_LOCAL)) ||
                table[i].st_name >= strings.sh_size)
            {
                continue;
            }
            names.push_back(text + table[i].st_name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The exported names: the global and weak symbols of the dynamic table.
std::vector<std::string> DefinedDynamicSymbols(const char* path)
{
    return DefinedSymbols(ReadImage(path), SHT_DYNSYM, false);
}

TEST(PluginExports, ExactlyTheExternalEntries)
{
    // The library and pixel-format entries, share groups and kernel objects, contexts and their
    // hardware abstraction, the configuration record, strings, errors and client termination,
    // the compute and other empty entries, the pipeline programs and their variant caches, the
    // program listing and number text, the performance-counter interface, the exported data
    // and the allocation hooks.
    std::vector<std::string> expected = {
        "gCounterHack",
        "gfxAllocMem",
        "gfxFreeMem",
        "gldChoosePixelFormat",
        "glrDestroyGHAL",
        "glrInitializeGHAL",
        "glrDestroyHardwareState",
        "glrInitializeHardwareState",
        "glrSetWindowModeBits",
        "gldDestroyContext",
        "gldReclaimContext",
        "gldCreateContext",
        "gldCreateFence",
        "gldDestroyFence",
        "gldTestObject",
        "gldFinishObject",
        "gldWaitObject",
        "gldObjectPurgeable",
        "gldObjectUnpurgeable",
        "gldFlushObject",
        "gldSyncTexture",
        "glrPurgeSysTexture",
        "glrUnpurgeSysTexture",
        "glrPurgeSysBufferObject",
        "glrUnpurgeSysBufferObject",
        "gldCreateQuery",
        "gldDestroyQuery",
        "gldModifyQuery",
        "gldGetQueryInfo",
        "gldCreateBuffer",
        "gldDestroyBuffer",
        "gldReclaimBuffer",
        "gldUnbindBuffer",
        "gldFlushMemoryPlugin",
        "gldFlushBuffer",
        "gldGetMemoryPlugin",
        "gldSetMemoryPlugin",
        "gldTestMemoryPlugin",
        "gldDestroyMemoryPlugin",
        "gldPageoffBuffer",
        "gldBufferSubData",
        "gldLoadBuffer",
        "gldLoadHostBuffer",
        "gldSyncBufferObject",
        "gldModifyVertexArray",
        "gldFlushVertexArray",
        "gldReclaimVertexArray",
        "gldUnbindVertexArray",
        "glrLoadSysUniformBufferObjects",
        "glrGetKernelVertexObjectAGPRef",
        "glrGetKernelVertexObjectOutOfLine",
        "gldCreateComputeContext",
        "gldCreateShared",
        "gldDestroyComputeContext",
        "gldDestroyPixelFormat",
        "gldDestroyShared",
        "gldDiscardFramebuffer",
        "gldGetError",
        "gldGetInteger",
        "gldInitDispatch",
        "gldSetInteger",
        "gldUpdateDispatch",
        "gldGetRendererInfo",
        "gldGetString",
        "gldGetVersion",
        "gldInitializeLibrary",
        "gldReclaimFramebuffer",
        "gldTerminateLibrary",
        "glrAlphaSize",
        "glrCheckSharedObject",
        "glrCheckTimeStampShared",
        "glrColorSizes",
        "glrCompCheckTimeStamp",
        "glrCompCloseDevice",
        "glrCompCopyStream",
        "glrCompCreateContext",
        "glrCompCreateFence",
        "glrCompCreateKernel",
        "glrCompCreateStream",
        "glrCompDeleteContext",
        "glrCompDeleteEvent",
        "glrCompDeleteKernel",
        "glrCompDeleteStream",
        "glrCompDestroyFence",
        "glrCompEnqueueMarker",
        "glrCompExecuteKernel",
        "glrCompExecuteNativeKernel",
        "glrCompFinish",
        "glrCompFinishFence",
        "glrCompFinishStream",
        "glrCompFlush",
        "glrCompGetDeviceConfig",
        "glrCompGetEventStatus",
        "glrCompGetFenceProfilingInfo",
        "glrCompGetFenceStatus",
        "glrCompGetImageFormats",
        "glrCompGetKernelArgInfo",
        "glrCompGetKernelInfo",
        "glrCompGetKernelNames",
        "glrCompLoadBinary",
        "glrCompOpenDevice",
        "glrCompReadStream",
        "glrCompSetContextProperties",
        "glrCompTestFence",
        "glrCompWaitForEvent",
        "glrCompWriteStream",
        "glrDebugPoint",
        "glrDepthSize",
        "glrDestroyComputeHardwareState",
        "glrDestroyHardwareShared",
        "glrGLIBitsGE",
        "glrGLIColorsGE",
        "glrGetConformString",
        "glrGetString",
        "glrInitializeComputeHardwareState",
        "glrInitializeHardwareShared",
        "glrKillClient",
        "glrNoop",
        "glrPopulateDevice",
        "glrRendererID",
        "glrReturnCmdBufferEror",
        "glrReturnContextErrorKillClient",
        "glrReturnObjectErrorKillClient",
        "glrReturnTextureErrorKillClient",
        "glrReturnUnexpectedKillClient",
        "glrSanitizePixelFormat",
        "glrSanitizeRendererInfo",
        "glrSetConfigData",
        "glrSetError",
        "glrValidatePixelFormat",
        "glrWaitSharedObject",
        "gldCreatePipelineProgram",
        "gldModifyPipelineProgram",
        "glrModifySysPipelineProgram",
        "gldUnbindPipelineProgram",
        "gldDestroyPipelineProgram",
        "glrDeleteSysPipelineProgram",
        "gldGetPipelineProgramInfo",
        "glrGetSysPipelineProgramInfo",
        "glrCleanContextFromProgram",
        "glrRetainVendCtxPipeProg",
        "glrReleaseVendCtxPipeProg",
        "glrRetainVendShrPipeProg",
        "glrReleaseVendShrPipeProg",
        "vertexShaderState",
        "pixelShaderState",
        "gldCreateProgram",
        "gldDestroyProgram",
        "glrCompCreateProgram",
        "glrCompDeleteProgram",
        "glrCompBuildProgram",
        "glr_io_data",
        "gldAttachDrawable",
        "glrReleaseDrawable",
        "glrSanitizeWindowModeBits",
        "glrDrawableChanged",
        "gldFlush",
        "gldFinish",
        "glrTovikRenderPoints",
        "glrTovikRenderPointsPtr",
        "glrTovikRenderLines",
        "glrTovikRenderLinesPtr",
        "glrTovikRenderLineStrip",
        "glrTovikRenderLineLoop",
        "glrTovikRenderTriangles",
        "glrTovikRenderTriangleStrip",
        "glrTovikRenderTriangleFan",
        "glrTovikRenderPolygon",
        "glrTovikRenderPolygonPtr",
        "glrTovikRenderQuads",
        "glrTovikRenderQuadStrip",
        "glrNoopRenderVertexArray",
        "glrTovikRenderNoop",
        "glrTovikRenderLineStripPtr",
        "glrTovikRenderFlatLineStripPtr",
        "glrTovikRenderSmoothPointsOffset",
        "glrTovikRenderSmoothPointsOffsetPtr",
        "glrTovikRenderFlatPointsOffset",
        "glrTovikRenderFlatPointsOffsetPtr",
        "glrTovikRenderSmoothLineLoopOffset",
        "glrTovikRenderSmoothLineLoopOffsetPtr",
        "glrTovikRenderFlatLineLoopOffset",
        "glrTovikRenderFlatLineLoopOffsetPtr",
        "glrUpdatePolygonSettings",
        "glrReclaimHardwareContextResources",
        "glrSwapSwap",
        "glrSwapFlush",
        "glrSwapFinish",
        "glrSwapSwapRevert",
        "glrHideousPPHack",
        "glr_dtostr",
        "glr_strtod",
        "pow_10",
        "vsdBreakpoint",
        "glrInternalNop",
        "glrDefineInternalFunctions",
        "vsdctxGetState",
        "vsdctxSetState",
        "vsdIsDriver",
        "vsdIsSupported0",
        "vsdctxGetNumGroups",
        "vsdctxGetGroupInfo",
        "vsdctxGetCtrInfo",
        "vsdOpStatus",
        "vsdSetCtrStatus",
        "vsdClearCtrStatus",
        "vsdctxGroupOp",
        "vsdGetElement64i",
        "vsdGetElement64d",
        "vsdSetElement64i",
        "vsdSetElement64d",
        "vsdMallocPackNames",
        "vsdUnpackNames",
        "vsdFreePackNames",
        "vsdGetProgramString",
        "vsdctxGetCtrData",
        "vsdGetCtrData",
        "vsdGroupOp",
        "vsdGetCtrInfo",
        "vsdGetGroupInfo",
        "vsdGetNumGroups",
    };
    // The texture entries and the pixel sizes the host calls by name.
    const char* const textures[] = {
        "gldCreateTexture",
        "gldModifyTexture",
        "gldDestroyTexture",
        "gldIsTextureResident",
        "gldGetTextureLevelInfo",
        "gldReclaimTexture",
        "gldUnbindTexture",
        "gldCreateVertexArray",
        "gldDestroyVertexArray",
        "glrPixelBytes",
        "glrRowBytes",
        "glrPixelSize",
        "gldLoadTexture",
        "gldGetTextureLevelImage",
    };
    expected.insert(expected.end(), std::begin(textures), std::end(textures));
    // The framebuffer-object entries and the sub-image entries.
    const char* const framebuffers[] = {
        "gldCreateFramebuffer", "gldDestroyFramebuffer", "gldUnbindFramebuffer", "glrReadBuffer",
        "gldModifyTexSubImage", "gldCopyTexSubImage",    "gldGenerateTexMipmaps"};
    expected.insert(expected.end(), std::begin(framebuffers), std::end(framebuffers));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DefinedDynamicSymbols(gfxtest::PluginPath()), expected);
}

TEST(PluginExports, EntriesResolveByNameAndInternalsDoNot)
{
    const PlatformHost::PluginLoader& plugin = gfxtest::Plugin();
    ASSERT_TRUE(plugin.Loaded());
    for (const char* name : {"gldInitializeLibrary", "gldGetVersion", "glrSanitizeRendererInfo",
                             "glr_io_data", "gfxAllocMem"})
    {
        EXPECT_NE(plugin.Symbol(name), nullptr) << name;
    }
    // The device lookup, the generation helpers and the variant-cache operations are internal
    // to the front end, as is the allocation-failure switch.
    for (const char* name :
         {"_Z14g575FindDevicejPj", "g575FindDevice", "_ZN4tSTD9AllocTest7FailNthEm",
          "_Z17g575SetConfigDataP13GLDContextRecP16GLDHostConfigRecPK17GLDPixelFormatRec",
          "g575CreateTempTexture", "_Z14g575LockSharedP12GLDSharedRec", "glrInternal",
          "pLastStringVSD", "_Z18g575VsdResetTablesv", "_ZN15G575ListingTextD1Ev",
          "_Z19glrGetCachedProgramP13GLDContextRecP21GLDPipelineProgramRec",
          "_Z17createShaderCacheP13GLDContextRecj",
          "_Z23glrBindSysVertexProgramP13GLDContextRecPK23GLDHostLinkedProgramRecP21GLDPipelineProg"
          "ramRecP18ShaderInfoCacheRecPKvj"})
    {
        EXPECT_EQ(plugin.Symbol(name), nullptr) << name;
    }
}
// Every exported entry has one definition, with C linkage: no function of the same name with
// C++ linkage sits beside it anywhere in the plug-in, where the front end's own callers could
// reach it instead of the entry.
TEST(PluginExports, NoEntryHasATwinWithCppLinkage)
{
    const std::vector<char> image = ReadImage(gfxtest::PluginPath());
    const std::vector<std::string> all = DefinedSymbols(image, SHT_SYMTAB, true);
    ASSERT_FALSE(all.empty()) << "the plug-in keeps its symbol table";
    const std::vector<std::string> entries = DefinedSymbols(image, SHT_DYNSYM, false);
    // A free function's mangled name: "_Z", the length of its name, the name, its arguments.
    for (const std::string& symbol : all)
    {
        size_t end = 2;
        while (end < symbol.size() && symbol[end] >= '0' && symbol[end] <= '9')
        {
            ++end;
        }
        if (symbol.rfind("_Z", 0) != 0 || end == 2 || end - 2 > 4)
        {
            continue;
        }
        const size_t length = std::stoul(symbol.substr(2, end - 2));
        const std::string name = symbol.substr(end, length);
        EXPECT_FALSE(std::binary_search(entries.begin(), entries.end(), name))
            << symbol << " beside the entry " << name;
    }
}
} // namespace
