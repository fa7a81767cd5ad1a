// Standard output of the model fuzz targets goes to /dev/null: the readers' reports and refusals
// would drown the fuzzer's own output, which goes to standard error.
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}
