/* The binary contract between the program and its plug-in libraries. A
   plug-in is a shared library of the program's folder that exports two C
   functions:

     void DllGetOleClasses(const char** classes);
       sets *classes to a zero-terminated text of lines "name={class id}",
       one per object it offers, or leaves it null; the text stays the
       library's.
     tarq_result DllGetClassObject(const tarq_guid* clsid, const tarq_guid* iid,
                                   void** factory);
       gives the class factory of the class (iid is TARQ_IID_CLASSFACTORY).

   Objects are structs whose first member points to a table of functions.
   The first seven entries of an object's table are fixed (below) and the
   object's own methods follow from entry 7 on, so that callers that know an
   object's methods call them by their place in the table. Calls by name,
   from page scripts, go through GetIDsOfNames and Invoke with JSON texts. */
#ifndef TARQ_PLUGINABI_H
#define TARQ_PLUGINABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t tarq_result;
#define TARQ_S_OK 0
#define TARQ_E_FAIL (-1)
#define TARQ_E_NOINTERFACE (-2)
#define TARQ_E_CLASSNOTAVAILABLE (-3)
#define TARQ_E_UNKNOWNNAME (-4)

typedef struct tarq_guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
} tarq_guid;

/* {00000000-0000-0000-C000-000000000046}, {00000001-...}, {00020400-...} */
#define TARQ_IID_UNKNOWN {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
#define TARQ_IID_CLASSFACTORY {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
#define TARQ_IID_DISPATCH {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}

/* How Invoke reaches a member, and the kinds GetIDsOfNames reports. */
#define TARQ_DISPATCH_METHOD 1
#define TARQ_DISPATCH_PROPERTYGET 2
#define TARQ_DISPATCH_PROPERTYPUT 4

typedef struct tarq_object tarq_object;

typedef struct tarq_object_vtbl {
  tarq_result (*QueryInterface)(tarq_object* self, const tarq_guid* iid, void** object);
  uint32_t (*AddRef)(tarq_object* self);
  uint32_t (*Release)(tarq_object* self);
  /* Type information is not carried: may be null. */
  tarq_result (*GetTypeInfoCount)(tarq_object* self, uint32_t* count);
  tarq_result (*GetTypeInfo)(tarq_object* self, uint32_t index, void** info);
  /* The member of that name, in any case: its number and the ways it may
     be reached (a sum of TARQ_DISPATCH_*); TARQ_E_UNKNOWNNAME when none. */
  tarq_result (*GetIDsOfNames)(tarq_object* self, const char* name, int32_t* dispId,
                               int32_t* kinds);
  /* argsJson is a JSON array of the given arguments (UTF-8). On success
     *result is a JSON text of the result ("null" for none); on failure the
     error's message. Either text stays the object's until its next call. */
  tarq_result (*Invoke)(tarq_object* self, int32_t dispId, int32_t kind, const char* argsJson,
                        const char** result);
} tarq_object_vtbl;

struct tarq_object {
  const tarq_object_vtbl* vtbl;
};

typedef struct tarq_class_factory tarq_class_factory;

typedef struct tarq_class_factory_vtbl {
  tarq_result (*QueryInterface)(tarq_class_factory* self, const tarq_guid* iid, void** object);
  uint32_t (*AddRef)(tarq_class_factory* self);
  uint32_t (*Release)(tarq_class_factory* self);
  /* outer is always null: objects are not aggregated. */
  tarq_result (*CreateInstance)(tarq_class_factory* self, void* outer, const tarq_guid* iid,
                                void** object);
  tarq_result (*LockServer)(tarq_class_factory* self, int32_t lock);
} tarq_class_factory_vtbl;

struct tarq_class_factory {
  const tarq_class_factory_vtbl* vtbl;
};

typedef void (*tarq_get_ole_classes_fn)(const char** classes);
typedef tarq_result (*tarq_get_class_object_fn)(const tarq_guid* clsid, const tarq_guid* iid,
                                                void** factory);

#ifdef __cplusplus
}
#endif

#endif
