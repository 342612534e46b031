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
// Names of the defined global and weak symbols in the dynamic symbol table of a 64-bit ELF
// file; empty when the file cannot be read as one.
std::vector<std::string> DefinedDynamicSymbols(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> image((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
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
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= header->e_shnum ||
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
            if (table[i].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) ||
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
        "gldCreateTexture",       "gldModifyTexture",  "gldDestroyTexture", "gldIsTextureResident",
        "gldGetTextureLevelInfo", "gldReclaimTexture", "gldUnbindTexture",  "gldCreateVertexArray",
        "gldDestroyVertexArray",  "glrPixelBytes",     "glrRowBytes",       "glrPixelSize",
        "gldLoadTexture",         "gldGetTextureLevelImage",
    };
    expected.insert(expected.end(), std::begin(textures), std::end(textures));
    // The framebuffer-object entries and the sub-image entries.
    const char* const framebuffers[] = {"gldCreateFramebuffer", "gldDestroyFramebuffer",
                                        "gldUnbindFramebuffer", "glrReadBuffer",
                                        "gldModifyTexSubImage", "gldCopyTexSubImage",
                                        "gldGenerateTexMipmaps"};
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
} // namespace
