# Run by ctest before the tests (CTestCustom.cmake in the build folder):
# without the shared corpus, the golden cases made from it are not generated
# and the tests that read it skip, so the test output says so in one line.
#   cmake -DCORPUS=FOLDER -P CorpusNote.cmake
if(NOT EXISTS "${CORPUS}/MANIFEST.txt")
  message(NOTICE "tests: no corpus at ${CORPUS}: the golden cases made from it are not "
                 "generated and the tests that read it skip (TAVLIN_CORPUS_DIR names another)")
endif()
