/* sqmodule.h - the interface between the server and its plug-in modules:
 * the table of 116 Squirrel API functions handed to SQLoad (the slot order
 * is the interface: a module indexes it by slot number) and the exports the
 * server looks up. A module includes this and squirrel.h and links against
 * nothing of the server. */
#ifndef SQMODULE_H_
#define SQMODULE_H_

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One more than the last slot number in SQAPI, 115; the two have to change together. */
#define SQMODULE_API_SLOTS 116
/* Number of class declarations handed to SQCallback: Player, Vehicle,
 * Object, Pickup, Checkpoint, Sphere, Blip, SpawnClass, Sound, Vector. */
#define SQMODULE_CLASSES 10

/* A compiled module holds only offsets into this table: with 8-byte pointers, slot 36 lies at byte
   288. Inserting, removing or reordering a member makes existing modules call the wrong function,
   and changing a signature breaks them just as silently, since nothing here carries a version or
   size. The names play no part at run time. */
typedef struct tagSQAPI {
  HSQUIRRELVM (*open)(SQInteger initialstacksize); /* 0 */
  /* The new thread is also pushed on the stack of friendvm; it lives only as long as something
     refers to it, so keep a reference before popping it. */
  HSQUIRRELVM (*newthread)(HSQUIRRELVM friendvm, SQInteger initialstacksize); /* 1 */
  /* Takes the handler, a closure or null, from the top of the stack. */
  void (*seterrorhandler)(HSQUIRRELVM v); /* 2 */
  void (*close)(HSQUIRRELVM v); /* 3 */
  void (*setforeignptr)(HSQUIRRELVM v, SQUserPointer p); /* 4 */
  SQUserPointer (*getforeignptr)(HSQUIRRELVM v); /* 5 */
  void (*setprintfunc)(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc); /* 6 */
  SQPRINTFUNCTION (*getprintfunc)(HSQUIRRELVM v); /* 7 */
  /* Meant to be called in the return statement of a native function, so that its result reaches
     the VM and execution stops there. */
  SQRESULT (*suspendvm)(HSQUIRRELVM v); /* 8 */
  /* With resumedret true, the value on top of the stack is popped and becomes the result of the
     call that suspended the VM. */
  SQRESULT (*wakeupvm)(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror, SQBool throwerror); /* 9 */
  SQInteger (*getvmstate)(HSQUIRRELVM v); /* 10 */
  /* Success leaves the compiled script on the stack as a closure; nothing runs until it is invoked
     through call. */
  SQRESULT (*compile)
  (HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar *sourcename, SQBool raiseerror); /* 11 */
  SQRESULT (*compilebuffer)
  (HSQUIRRELVM v, const SQChar *s, SQInteger size, const SQChar *sourcename, SQBool raiseerror); /* 12 */
  void (*enabledebuginfo)(HSQUIRRELVM v, SQBool enable); /* 13 */
  void (*notifyallexceptions)(HSQUIRRELVM v, SQBool enable); /* 14 */
  void (*setcompilererrorhandler)(HSQUIRRELVM v, SQCOMPILERERROR f); /* 15 */
  /* Stack indexes count from 1 at the bottom of the current frame, or from -1 at the top
     downwards; the other idx parameters that name a stack position work the same way. */
  void (*push)(HSQUIRRELVM v, SQInteger idx); /* 16 */
  void (*pop)(HSQUIRRELVM v, SQInteger nelemstopop); /* 17 */
  void (*poptop)(HSQUIRRELVM v); /* 18 */
  void (*remove)(HSQUIRRELVM v, SQInteger idx); /* 19 */
  SQInteger (*gettop)(HSQUIRRELVM v); /* 20 */
  void (*settop)(HSQUIRRELVM v, SQInteger newtop); /* 21 */
  SQRESULT (*reservestack)(HSQUIRRELVM v, SQInteger nsize); /* 22 */
  SQInteger (*cmp)(HSQUIRRELVM v); /* 23 */
  void (*move)(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx); /* 24 */
  SQUserPointer (*newuserdata)(HSQUIRRELVM v, SQUnsignedInteger size); /* 25 */
  void (*newtable)(HSQUIRRELVM v); /* 26 */
  void (*newarray)(HSQUIRRELVM v, SQInteger size); /* 27 */
  /* Pops nfreevars values from the stack and binds them to the new closure, so they have to be
     pushed first. */
  void (*newclosure)(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars); /* 28 */
  /* Applies to the native closure on top of the stack. The count includes the this object: 2 means
     exactly one argument, -2 at least one, and 0 turns the check off. */
  SQRESULT (*setparamscheck)(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar *typemask); /* 29 */
  SQRESULT (*bindenv)(HSQUIRRELVM v, SQInteger idx); /* 30 */
  /* A len of -1 makes the VM measure a zero-terminated text. The VM keeps its own copy, so the
     buffer may be reused afterwards. */
  void (*pushstring)(HSQUIRRELVM v, const SQChar *s, SQInteger len); /* 31 */
  void (*pushfloat)(HSQUIRRELVM v, SQFloat f); /* 32 */
  void (*pushinteger)(HSQUIRRELVM v, SQInteger n); /* 33 */
  void (*pushbool)(HSQUIRRELVM v, SQBool b); /* 34 */
  void (*pushuserpointer)(HSQUIRRELVM v, SQUserPointer p); /* 35 */
  void (*pushnull)(HSQUIRRELVM v); /* 36 */
  SQObjectType (*gettype)(HSQUIRRELVM v, SQInteger idx); /* 37 */
  SQInteger (*getsize)(HSQUIRRELVM v, SQInteger idx); /* 38 */
  SQRESULT (*getbase)(HSQUIRRELVM v, SQInteger idx); /* 39 */
  SQBool (* instanceof)(HSQUIRRELVM v); /* 40 */
  SQRESULT (*tostring)(HSQUIRRELVM v, SQInteger idx); /* 41 */
  void (*tobool)(HSQUIRRELVM v, SQInteger idx, SQBool *b); /* 42 */
  /* The pointer refers to the VM's own string: do not free it, and copy the text if it is needed
     after the value may have left the stack and lost its last reference. */
  SQRESULT (*getstring)(HSQUIRRELVM v, SQInteger idx, const SQChar **c); /* 43 */
  SQRESULT (*getinteger)(HSQUIRRELVM v, SQInteger idx, SQInteger *i); /* 44 */
  SQRESULT (*getfloat)(HSQUIRRELVM v, SQInteger idx, SQFloat *f); /* 45 */
  SQRESULT (*getbool)(HSQUIRRELVM v, SQInteger idx, SQBool *b); /* 46 */
  SQRESULT (*getthread)(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM *thread); /* 47 */
  SQRESULT (*getuserpointer)(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p); /* 48 */
  SQRESULT (*getuserdata)(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer *typetag); /* 49 */
  SQRESULT (*settypetag)(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag); /* 50 */
  SQRESULT (*gettypetag)(HSQUIRRELVM v, SQInteger idx, SQUserPointer *typetag); /* 51 */
  void (*setreleasehook)(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook); /* 52 */
  /* One buffer per VM: a later request may move or overwrite it, so don't hold the pointer across
     calls that could use it too. */
  SQChar *(*getscratchpad)(HSQUIRRELVM v, SQInteger minsize); /* 53 */
  SQRESULT (*getclosureinfo)
  (HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger *nparams, SQUnsignedInteger *nfreevars); /* 54 */
  SQRESULT (*setnativeclosurename)(HSQUIRRELVM v, SQInteger idx, const SQChar *name); /* 55 */
  SQRESULT (*setinstanceup)(HSQUIRRELVM v, SQInteger idx, SQUserPointer p); /* 56 */
  /* With a non-null typetag, the class of the instance and its bases are searched for that tag and
     the call fails if none has it. This guards the cast of p, provided settypetag was applied to
     the class. */
  SQRESULT (*getinstanceup)(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer typetag); /* 57 */
  SQRESULT (*setclassudsize)(HSQUIRRELVM v, SQInteger idx, SQInteger udsize); /* 58 */
  SQRESULT (*newclass)(HSQUIRRELVM v, SQBool hasbase); /* 59 */
  /* The constructor is not run, so native state has to be attached by hand, for instance with
     setinstanceup. */
  SQRESULT (*createinstance)(HSQUIRRELVM v, SQInteger idx); /* 60 */
  SQRESULT (*setattributes)(HSQUIRRELVM v, SQInteger idx); /* 61 */
  SQRESULT (*getattributes)(HSQUIRRELVM v, SQInteger idx); /* 62 */
  SQRESULT (*getclass)(HSQUIRRELVM v, SQInteger idx); /* 63 */
  void (*weakref)(HSQUIRRELVM v, SQInteger idx); /* 64 */
  SQRESULT (*getdefaultdelegate)(HSQUIRRELVM v, SQObjectType t); /* 65 */
  void (*pushroottable)(HSQUIRRELVM v); /* 66 */
  void (*pushregistrytable)(HSQUIRRELVM v); /* 67 */
  void (*pushconsttable)(HSQUIRRELVM v); /* 68 */
  SQRESULT (*setroottable)(HSQUIRRELVM v); /* 69 */
  SQRESULT (*setconsttable)(HSQUIRRELVM v); /* 70 */
  /* Pops a value and, beneath it, the key. To register a function, push the table, the name and
     the closure, then pass -3, where the table now lies. */
  SQRESULT (*newslot)(HSQUIRRELVM v, SQInteger idx, SQBool bstatic); /* 71 */
  SQRESULT (*deleteslot)(HSQUIRRELVM v, SQInteger idx, SQBool pushval); /* 72 */
  SQRESULT (*set)(HSQUIRRELVM v, SQInteger idx); /* 73 */
  /* Pops the key and pushes the value found; on failure no value is pushed, so check the result
     before reading the top. */
  SQRESULT (*get)(HSQUIRRELVM v, SQInteger idx); /* 74 */
  /* The raw variants bypass delegates and metamethods. */
  SQRESULT (*rawget)(HSQUIRRELVM v, SQInteger idx); /* 75 */
  SQRESULT (*rawset)(HSQUIRRELVM v, SQInteger idx); /* 76 */
  SQRESULT (*rawdeleteslot)(HSQUIRRELVM v, SQInteger idx, SQBool pushval); /* 77 */
  SQRESULT (*arrayappend)(HSQUIRRELVM v, SQInteger idx); /* 78 */
  SQRESULT (*arraypop)(HSQUIRRELVM v, SQInteger idx, SQBool pushval); /* 79 */
  SQRESULT (*arrayresize)(HSQUIRRELVM v, SQInteger idx, SQInteger newsize); /* 80 */
  SQRESULT (*arrayreverse)(HSQUIRRELVM v, SQInteger idx); /* 81 */
  SQRESULT (*arrayremove)(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx); /* 82 */
  SQRESULT (*arrayinsert)(HSQUIRRELVM v, SQInteger idx, SQInteger destpos); /* 83 */
  SQRESULT (*setdelegate)(HSQUIRRELVM v, SQInteger idx); /* 84 */
  SQRESULT (*getdelegate)(HSQUIRRELVM v, SQInteger idx); /* 85 */
  SQRESULT (*clone)(HSQUIRRELVM v, SQInteger idx); /* 86 */
  SQRESULT (*setfreevariable)(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval); /* 87 */
  /* Push a null iterator above the container first. Each success pushes a key and a value, which
     must be popped before the next call; when it fails, the iterator is still there to pop. */
  SQRESULT (*next)(HSQUIRRELVM v, SQInteger idx); /* 88 */
  SQRESULT (*getweakrefval)(HSQUIRRELVM v, SQInteger idx); /* 89 */
  SQRESULT (*clear)(HSQUIRRELVM v, SQInteger idx); /* 90 */
  /* params counts the this object, so a function with two arguments takes 3. The arguments are
     popped but the closure stays on the stack, below the return value if retval asked for one. */
  SQRESULT (*call)(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror); /* 91 */
  SQRESULT (*resume)(HSQUIRRELVM v, SQBool retval, SQBool raiseerror); /* 92 */
  const SQChar *(*getlocal)(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx); /* 93 */
  const SQChar *(*getfreevariable)(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval); /* 94 */
  /* Return its result from the native function; that is what raises the error in the script. */
  SQRESULT (*throwerror)(HSQUIRRELVM v, const SQChar *err); /* 95 */
  void (*reseterror)(HSQUIRRELVM v); /* 96 */
  void (*getlasterror)(HSQUIRRELVM v); /* 97 */
  /* This takes no reference. To keep the object after it leaves the stack, call addref, and
     balance that with release later. */
  SQRESULT (*getstackobj)(HSQUIRRELVM v, SQInteger idx, HSQOBJECT *po); /* 98 */
  void (*pushobject)(HSQUIRRELVM v, HSQOBJECT obj); /* 99 */
  void (*addref)(HSQUIRRELVM v, HSQOBJECT *po); /* 100 */
  SQBool (*release)(HSQUIRRELVM v, HSQOBJECT *po); /* 101 */
  void (*resetobject)(HSQOBJECT *po); /* 102 */
  const SQChar *(*objtostring)(const HSQOBJECT *o); /* 103 */
  SQBool (*objtobool)(const HSQOBJECT *o); /* 104 */
  SQInteger (*objtointeger)(const HSQOBJECT *o); /* 105 */
  SQFloat (*objtofloat)(const HSQOBJECT *o); /* 106 */
  SQRESULT (*getobjtypetag)(const HSQOBJECT *o, SQUserPointer *typetag); /* 107 */
  SQInteger (*collectgarbage)(HSQUIRRELVM v); /* 108 */
  SQRESULT (*writeclosure)(HSQUIRRELVM vm, SQWRITEFUNC writef, SQUserPointer up); /* 109 */
  SQRESULT (*readclosure)(HSQUIRRELVM vm, SQREADFUNC readf, SQUserPointer up); /* 110 */
  /* The allocator wants sizes back: realloc and free must be given the size the block was last
     allocated with, so the caller has to remember it. */
  void *(*malloc)(SQUnsignedInteger size); /* 111 */
  void *(*realloc)(void *p, SQUnsignedInteger oldsize, SQUnsignedInteger newsize); /* 112 */
  void (*free)(void *p, SQUnsignedInteger size); /* 113 */
  SQRESULT (*stackinfos)(HSQUIRRELVM v, SQInteger level, SQStackInfos *si); /* 114 */
  void (*setdebughook)(HSQUIRRELVM v); /* 115 */
} SQAPI;

typedef SQAPI *HSQAPI;

/* The exports, with C linkage. SQLoad returns 0 on success; SQUnload
 * (optional) returns 0 to let the server close the library. */
typedef int (*SQMODULE_LOAD)(HSQUIRRELVM vm, HSQAPI api);
typedef int (*SQMODULE_CALLBACK)(int what, void *data);
typedef int (*SQMODULE_PULSE)(void);
typedef int (*SQMODULE_UNLOAD)(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SQMODULE_H_ */
