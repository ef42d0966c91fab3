/* The machine-dependent part of the JNI header for Windows builds made with mingw-w64: the
   JDK on the build machine ships only its Linux variant. Windows is LLP64 on both targets, so
   int is 32 bits and long long 64; native methods use the stdcall convention, which only
   changes anything on 32-bit x86. */
#ifndef KERBIT_WIN32_JNI_MD_H
#define KERBIT_WIN32_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif /* KERBIT_WIN32_JNI_MD_H */
