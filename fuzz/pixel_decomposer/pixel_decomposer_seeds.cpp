// pixel_decomposer_seeds.cpp: writes the seed inputs of the pixel_decomposer fuzz target, the
// shaders and keys of the pixel stage tests: the end-to-end shader (o0 = v1 * v2 + v0 with a
// constant, a linear and a perspective input) on both forms, and keys with fog, the alpha
// test, multiple render targets, dual-source blending, a clear, clip planes and line
// anti-aliasing.
//
// Usage: pixel_decomposer_seeds <folder>  (writes <folder>/seed_<n>)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "fuzz/ShaderSeedTokens.h"

using namespace GHAL3D;
using gfxfuzz::Append;
using gfxfuzz::Bare;
using gfxfuzz::Op;
using gfxfuzz::Source;

namespace
{
// The key is written out as raw object bytes, so a change to its size or field layout makes seeds
// written earlier stale, and they have to be generated again.
typedef SGen4PixelShaderKernelProgramCacheKey Key;

struct SSeed
{
    bool simd32;
    Key key;
    // Bytes() writes size() / 4 as the record count, so the length must stay a multiple of four,
    // or the count no longer matches the bytes that follow it.
    std::vector<unsigned char> inputs;  // four bytes each
    std::vector<unsigned char> outputs; // four bytes each
};

// Lays a seed out as one flag byte, the key, a count byte with the input records, a count byte
// with the output records, then the body. The body has no length of its own and simply runs to the
// end. The first seed therefore takes 1 + sizeof(Key) + 1 + 12 + 1 + 4 bytes plus the body.
std::vector<unsigned char> Bytes(const SSeed& s, const std::vector<unsigned char>& body)
{
    std::vector<unsigned char> bytes;
    bytes.push_back(s.simd32 ? 1 : 0);
    const unsigned char* key = reinterpret_cast<const unsigned char*>(&s.key);
    bytes.insert(bytes.end(), key, key + sizeof(Key));
    // The count counts records, not bytes: 12 input bytes give 3. It is a single byte, so a list
    // can hold at most 255 records.
    bytes.push_back(static_cast<unsigned char>(s.inputs.size() / 4));
    bytes.insert(bytes.end(), s.inputs.begin(), s.inputs.end());
    bytes.push_back(static_cast<unsigned char>(s.outputs.size() / 4));
    bytes.insert(bytes.end(), s.outputs.begin(), s.outputs.end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: pixel_decomposer_seeds <folder>\n");
        return 2;
    }
    // mul r0, v1, v2; add r1, r0, v0; mov o0, r1; ret; end
    std::vector<unsigned char> body;
    const SShaderSourceRegisterToken v0 = Source(SHADER_REGISTER_FILE_INPUT, 0);
    const SShaderSourceRegisterToken v1 = Source(SHADER_REGISTER_FILE_INPUT, 1);
    const SShaderSourceRegisterToken v2 = Source(SHADER_REGISTER_FILE_INPUT, 2);
    const SShaderSourceRegisterToken r0 = Source(SHADER_REGISTER_FILE_TEMP, 0);
    const SShaderSourceRegisterToken r1 = Source(SHADER_REGISTER_FILE_TEMP, 1);
    // The && chain appends in program order and stops at the first instruction that fails, so ok
    // is true only for a complete body. All seeds share this one body; they differ in form, key
    // and declared inputs and outputs.
    bool ok = Append(body, Op(SHADER_OPCODE_FMUL, SHADER_REGISTER_FILE_TEMP, 0, v1, &v2)) &&
              Append(body, Op(SHADER_OPCODE_FADD, SHADER_REGISTER_FILE_TEMP, 1, r0, &v0)) &&
              Append(body, Op(SHADER_OPCODE_MOV, SHADER_REGISTER_FILE_OUTPUT, 0, r1)) &&
              Append(body, Bare(SHADER_OPCODE_RET)) && Append(body, Bare(SHADER_OPCODE_END));
    if (!ok)
    {
        std::fprintf(stderr, "the body does not encode\n");
        return 1;
    }
    const std::vector<unsigned char> threeInputs = {0, SHADER_USAGE_COLOR,
                                                    2, 15,
                                                    1, SHADER_USAGE_TEXTURE_COORDINATE,
                                                    5, 15,
                                                    2, SHADER_USAGE_TEXTURE_COORDINATE,
                                                    3, 15};
    const std::vector<unsigned char> oneColour = {0, SHADER_USAGE_COLOR, 15, 0};
    std::vector<SSeed> seeds;
    // Builds a seed from common defaults and lets edit change the key. edit is a plain function
    // pointer, so the lambdas passed in cannot capture anything. The order of the add calls sets
    // the file numbers: inserting one in the middle renumbers the seeds after it.
    auto add = [&](bool simd32, std::vector<unsigned char> inputs,
                   std::vector<unsigned char> outputs, void (*edit)(Key&))
    {
        SSeed s{simd32, Key{}, inputs, outputs};
        // Both defaults are set before edit runs, so an edit can override them.
        s.key.PreUnitOutput.SetPositionIndex(Key::NO_POSITION_INPUT);
        s.key.NonOrthogonalState.SetColorWriteEnable(true);
        edit(s.key);
        seeds.push_back(s);
    };
    add(false, threeInputs, oneColour,
        [](Key& k)
        { k.PreUnitOutput.SetBarycentricInterpolationMode(BARYCENTRIC_INTERPOLATION_MODE(3)); });
    // The empty edit keeps the key at the defaults, which gives a plain case for the other form.
    add(true, threeInputs, oneColour, [](Key&) {});
    add(true, threeInputs, oneColour,
        [](Key& k)
        {
            k.NonOrthogonalState.SetFogEnable(true);
            k.NonOrthogonalState.SetFogFunction(RENDERSTATE_FOG_FUNCTION(3));
            k.NonOrthogonalState.SetAlphaTestEnable(true);
            k.NonOrthogonalState.SetMrtEnable(true);
            k.NonOrthogonalState.SetAlphaTestFunction(RENDERSTATE_COMPARE_FUNCTION(7));
            // Mask 3 sets two bits at index 0 and mask 1 sets one bit at index 1, so both indices
            // are in use.
            k.PreUnitOutput.SetClipDistanceMask(0, SHADER_MASK(3));
            k.PreUnitOutput.SetClipDistanceMask(1, SHADER_MASK(1));
        });
    // Eight output bytes make two colour records, though the shared body writes only o0.
    add(false, threeInputs, {0, SHADER_USAGE_COLOR, 15, 0, 2, SHADER_USAGE_COLOR, 15, 1},
        [](Key& k)
        {
            k.NonOrthogonalState.SetDualSourceBlendingEnabled(true);
            k.NonOrthogonalState.SetAntialiasAlphaPresent(true);
            k.NonOrthogonalState.SetSourceDepthToRenderTarget(true);
            k.NonOrthogonalState.SetDestinationStencilPresent(true);
        });
    add(false, threeInputs, oneColour,
        [](Key& k)
        {
            k.NonOrthogonalState.SetIsClearPrimitive(true);
            k.NonOrthogonalState.SetSourceDepthToRenderTarget(true);
        });
    add(true, {0, SHADER_USAGE_POSITION, 3, 15, 1, 20, 2, 1, 3, SHADER_USAGE_FOG, 1, 1},
        {0, SHADER_USAGE_COLOR, 15, 0, 1, SHADER_USAGE_DEPTH, 1, 0},
        [](Key& k)
        {
            k.NonOrthogonalState.SetYInvertedEnable(true);
            k.NonOrthogonalState.SetFogEnable(true);
            k.NonOrthogonalState.SetFogFunction(RENDERSTATE_FOG_FUNCTION(1));
            k.NonOrthogonalState.SetDefaultFogInterpolationMode(SHADER_INTERPOLATION_MODE(3));
            // Matches the 3 that starts the fog record in this seed's input list; change the two
            // together.
            k.PreUnitOutput.SetFogSourceIndex(3);
        });
    for (size_t n = 0; n < seeds.size(); ++n)
    {
        const std::vector<unsigned char> bytes = Bytes(seeds[n], body);
        const std::string path = std::string(argv[1]) + "/seed_" + std::to_string(n);
        // Binary mode keeps the bytes untranslated. fopen creates no directories, so the folder
        // must already exist, and a seed of the same name is overwritten.
        FILE* f = std::fopen(path.c_str(), "wb");
        // The null test comes first, so fwrite never gets a null file. A short write also counts
        // as failure; seeds written before it stay on disk.
        if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}
