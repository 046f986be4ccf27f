/* abi_module.c - a plug-in module as a real one is built: plain C, compiled
 * only against squirrel.h, calling the VM solely through the table of
 * function pointers it is handed (slot order of the module API table). */
#include "squirrel.h"

/* Implements a small Squirrel plug-in whose calls into the VM go through this struct of function
   pointers. The host calls SQLoad, which keeps the table pointer in api and registers three
   natives in the root table. Scripts then call the natives, which read arguments from the VM stack
   and push their result through the same pointers. Members match the host's table by position
   alone, so inserting, removing or reordering one makes the later calls reach the wrong function.
   The table must stay valid as long as the natives can run, because it is not copied. */
typedef struct {
  HSQUIRRELVM (*open)(SQInteger); /* 0 */
  HSQUIRRELVM (*newthread)(HSQUIRRELVM, SQInteger); /* 1 */
  void (*seterrorhandler)(HSQUIRRELVM); /* 2 */
  void (*close)(HSQUIRRELVM); /* 3 */
  void (*setforeignptr)(HSQUIRRELVM, SQUserPointer); /* 4 */
  SQUserPointer (*getforeignptr)(HSQUIRRELVM); /* 5 */
  void (*setprintfunc)(HSQUIRRELVM, SQPRINTFUNCTION, SQPRINTFUNCTION); /* 6 */
  SQPRINTFUNCTION (*getprintfunc)(HSQUIRRELVM); /* 7 */
  SQRESULT (*suspendvm)(HSQUIRRELVM); /* 8 */
  /* The four flags say, in order, whether a value on the stack is handed to the suspended code,
     whether the result is pushed, whether errors reach the handler, and whether the wake-up throws
     an error. */
  SQRESULT (*wakeupvm)(HSQUIRRELVM, SQBool, SQBool, SQBool, SQBool); /* 9 */
  SQInteger (*getvmstate)(HSQUIRRELVM); /* 10 */
  SQRESULT (*compile)(HSQUIRRELVM, SQLEXREADFUNC, SQUserPointer, const SQChar *, SQBool); /* 11 */
  SQRESULT (*compilebuffer)(HSQUIRRELVM, const SQChar *, SQInteger, const SQChar *, SQBool); /* 12 */
  void (*enabledebuginfo)(HSQUIRRELVM, SQBool); /* 13 */
  void (*notifyallexceptions)(HSQUIRRELVM, SQBool); /* 14 */
  void (*setcompilererrorhandler)(HSQUIRRELVM, SQCOMPILERERROR); /* 15 */
  void (*push)(HSQUIRRELVM, SQInteger); /* 16 */
  void (*pop)(HSQUIRRELVM, SQInteger); /* 17 */
  void (*poptop)(HSQUIRRELVM); /* 18 */
  void (*remove)(HSQUIRRELVM, SQInteger); /* 19 */
  SQInteger (*gettop)(HSQUIRRELVM); /* 20 */
  void (*settop)(HSQUIRRELVM, SQInteger); /* 21 */
  SQRESULT (*reservestack)(HSQUIRRELVM, SQInteger); /* 22 */
  SQInteger (*cmp)(HSQUIRRELVM); /* 23 */
  void (*move)(HSQUIRRELVM, HSQUIRRELVM, SQInteger); /* 24 */
  SQUserPointer (*newuserdata)(HSQUIRRELVM, SQUnsignedInteger); /* 25 */
  void (*newtable)(HSQUIRRELVM); /* 26 */
  void (*newarray)(HSQUIRRELVM, SQInteger); /* 27 */
  void (*newclosure)(HSQUIRRELVM, SQFUNCTION, SQUnsignedInteger); /* 28 */
  /* A positive count is exact, a negative one is a minimum, and the count includes the hidden
     this. */
  SQRESULT (*setparamscheck)(HSQUIRRELVM, SQInteger, const SQChar *); /* 29 */
  SQRESULT (*bindenv)(HSQUIRRELVM, SQInteger); /* 30 */
  /* A length of -1 makes the VM measure a zero-terminated string itself. */
  void (*pushstring)(HSQUIRRELVM, const SQChar *, SQInteger); /* 31 */
  void (*pushfloat)(HSQUIRRELVM, SQFloat); /* 32 */
  void (*pushinteger)(HSQUIRRELVM, SQInteger); /* 33 */
  void (*pushbool)(HSQUIRRELVM, SQBool); /* 34 */
  void (*pushuserpointer)(HSQUIRRELVM, SQUserPointer); /* 35 */
  void (*pushnull)(HSQUIRRELVM); /* 36 */
  SQObjectType (*gettype)(HSQUIRRELVM, SQInteger); /* 37 */
  SQInteger (*getsize)(HSQUIRRELVM, SQInteger); /* 38 */
  SQRESULT (*getbase)(HSQUIRRELVM, SQInteger); /* 39 */
  SQBool (* instanceof)(HSQUIRRELVM); /* 40 */
  SQRESULT (*tostring)(HSQUIRRELVM, SQInteger); /* 41 */
  void (*tobool)(HSQUIRRELVM, SQInteger, SQBool *); /* 42 */
  SQRESULT (*getstring)(HSQUIRRELVM, SQInteger, const SQChar **); /* 43 */
  SQRESULT (*getinteger)(HSQUIRRELVM, SQInteger, SQInteger *); /* 44 */
  SQRESULT (*getfloat)(HSQUIRRELVM, SQInteger, SQFloat *); /* 45 */
  SQRESULT (*getbool)(HSQUIRRELVM, SQInteger, SQBool *); /* 46 */
  SQRESULT (*getthread)(HSQUIRRELVM, SQInteger, HSQUIRRELVM *); /* 47 */
  SQRESULT (*getuserpointer)(HSQUIRRELVM, SQInteger, SQUserPointer *); /* 48 */
  SQRESULT (*getuserdata)(HSQUIRRELVM, SQInteger, SQUserPointer *, SQUserPointer *); /* 49 */
  SQRESULT (*settypetag)(HSQUIRRELVM, SQInteger, SQUserPointer); /* 50 */
  SQRESULT (*gettypetag)(HSQUIRRELVM, SQInteger, SQUserPointer *); /* 51 */
  void (*setreleasehook)(HSQUIRRELVM, SQInteger, SQRELEASEHOOK); /* 52 */
  /* The buffer belongs to the VM and is reused by the next request, so its content must be
     consumed before then. */
  SQChar *(*getscratchpad)(HSQUIRRELVM, SQInteger); /* 53 */
  SQRESULT (*getclosureinfo)(HSQUIRRELVM, SQInteger, SQUnsignedInteger *, SQUnsignedInteger *); /* 54 */
  SQRESULT (*setnativeclosurename)(HSQUIRRELVM, SQInteger, const SQChar *); /* 55 */
  SQRESULT (*setinstanceup)(HSQUIRRELVM, SQInteger, SQUserPointer); /* 56 */
  SQRESULT (*getinstanceup)(HSQUIRRELVM, SQInteger, SQUserPointer *, SQUserPointer); /* 57 */
  SQRESULT (*setclassudsize)(HSQUIRRELVM, SQInteger, SQInteger); /* 58 */
  SQRESULT (*newclass)(HSQUIRRELVM, SQBool); /* 59 */
  SQRESULT (*createinstance)(HSQUIRRELVM, SQInteger); /* 60 */
  SQRESULT (*setattributes)(HSQUIRRELVM, SQInteger); /* 61 */
  SQRESULT (*getattributes)(HSQUIRRELVM, SQInteger); /* 62 */
  SQRESULT (*getclass)(HSQUIRRELVM, SQInteger); /* 63 */
  void (*weakref)(HSQUIRRELVM, SQInteger); /* 64 */
  SQRESULT (*getdefaultdelegate)(HSQUIRRELVM, SQObjectType); /* 65 */
  void (*pushroottable)(HSQUIRRELVM); /* 66 */
  void (*pushregistrytable)(HSQUIRRELVM); /* 67 */
  void (*pushconsttable)(HSQUIRRELVM); /* 68 */
  SQRESULT (*setroottable)(HSQUIRRELVM); /* 69 */
  SQRESULT (*setconsttable)(HSQUIRRELVM); /* 70 */
  SQRESULT (*newslot)(HSQUIRRELVM, SQInteger, SQBool); /* 71 */
  SQRESULT (*deleteslot)(HSQUIRRELVM, SQInteger, SQBool); /* 72 */
  SQRESULT (*set)(HSQUIRRELVM, SQInteger); /* 73 */
  SQRESULT (*get)(HSQUIRRELVM, SQInteger); /* 74 */
  SQRESULT (*rawget)(HSQUIRRELVM, SQInteger); /* 75 */
  SQRESULT (*rawset)(HSQUIRRELVM, SQInteger); /* 76 */
  SQRESULT (*rawdeleteslot)(HSQUIRRELVM, SQInteger, SQBool); /* 77 */
  SQRESULT (*arrayappend)(HSQUIRRELVM, SQInteger); /* 78 */
  SQRESULT (*arraypop)(HSQUIRRELVM, SQInteger, SQBool); /* 79 */
  SQRESULT (*arrayresize)(HSQUIRRELVM, SQInteger, SQInteger); /* 80 */
  SQRESULT (*arrayreverse)(HSQUIRRELVM, SQInteger); /* 81 */
  SQRESULT (*arrayremove)(HSQUIRRELVM, SQInteger, SQInteger); /* 82 */
  SQRESULT (*arrayinsert)(HSQUIRRELVM, SQInteger, SQInteger); /* 83 */
  SQRESULT (*setdelegate)(HSQUIRRELVM, SQInteger); /* 84 */
  SQRESULT (*getdelegate)(HSQUIRRELVM, SQInteger); /* 85 */
  SQRESULT (*clone)(HSQUIRRELVM, SQInteger); /* 86 */
  SQRESULT (*setfreevariable)(HSQUIRRELVM, SQInteger, SQUnsignedInteger); /* 87 */
  SQRESULT (*next)(HSQUIRRELVM, SQInteger); /* 88 */
  SQRESULT (*getweakrefval)(HSQUIRRELVM, SQInteger); /* 89 */
  SQRESULT (*clear)(HSQUIRRELVM, SQInteger); /* 90 */
  /* The count includes this. The arguments are popped afterwards, but the callee stays on the
     stack. */
  SQRESULT (*call)(HSQUIRRELVM, SQInteger, SQBool, SQBool); /* 91 */
  SQRESULT (*resume)(HSQUIRRELVM, SQBool, SQBool); /* 92 */
  const SQChar *(*getlocal)(HSQUIRRELVM, SQUnsignedInteger, SQUnsignedInteger); /* 93 */
  const SQChar *(*getfreevariable)(HSQUIRRELVM, SQInteger, SQUnsignedInteger); /* 94 */
  SQRESULT (*throwerror)(HSQUIRRELVM, const SQChar *); /* 95 */
  void (*reseterror)(HSQUIRRELVM); /* 96 */
  void (*getlasterror)(HSQUIRRELVM); /* 97 */
  SQRESULT (*getstackobj)(HSQUIRRELVM, SQInteger, HSQOBJECT *); /* 98 */
  void (*pushobject)(HSQUIRRELVM, HSQOBJECT); /* 99 */
  void (*addref)(HSQUIRRELVM, HSQOBJECT *); /* 100 */
  SQBool (*release)(HSQUIRRELVM, HSQOBJECT *); /* 101 */
  void (*resetobject)(HSQOBJECT *); /* 102 */
  const SQChar *(*objtostring)(const HSQOBJECT *); /* 103 */
  SQBool (*objtobool)(const HSQOBJECT *); /* 104 */
  SQInteger (*objtointeger)(const HSQOBJECT *); /* 105 */
  SQFloat (*objtofloat)(const HSQOBJECT *); /* 106 */
  SQRESULT (*getobjtypetag)(const HSQOBJECT *, SQUserPointer *); /* 107 */
  SQInteger (*collectgarbage)(HSQUIRRELVM); /* 108 */
  SQRESULT (*writeclosure)(HSQUIRRELVM, SQWRITEFUNC, SQUserPointer); /* 109 */
  SQRESULT (*readclosure)(HSQUIRRELVM, SQREADFUNC, SQUserPointer); /* 110 */
  void *(*malloc)(SQUnsignedInteger); /* 111 */
  void *(*realloc)(void *, SQUnsignedInteger, SQUnsignedInteger); /* 112 */
  /* The caller passes the block's size back, so code that allocates through slot 111 has to
     remember it. */
  void (*free)(void *, SQUnsignedInteger); /* 113 */
  SQRESULT (*stackinfos)(HSQUIRRELVM, SQInteger, SQStackInfos *); /* 114 */
  /* Slot 115 is the last one, which gives 116 pointers in total, the number the host side asserts
     for its own table. */
  void (*setdebughook)(HSQUIRRELVM); /* 115 */
} ModuleApiTable;

/* Shared by the natives in this module and used without a null check, so SQLoad must run before
   them. A second SQLoad replaces the table for every VM that uses this copy of the module. */
static ModuleApiTable *api;

/* abi_add(a, b): a + b, or a float sum when either is a float */
static SQInteger abi_add(HSQUIRRELVM v) {
  SQInteger a, b;
  /* Stack index 1 holds this, so the two arguments are at 2 and 3. The "tnn" mask given at
     registration has already limited them to numbers. */
  if (api->gettype(v, 2) == OT_FLOAT || api->gettype(v, 3) == OT_FLOAT) {
    SQFloat fa, fb;
    /* getfloat also converts an integer, so abi_add(1, 0.5) reads 1.0 and 0.5 and pushes 1.5. */
    api->getfloat(v, 2, &fa);
    api->getfloat(v, 3, &fb);
    api->pushfloat(v, fa + fb);
    /* Returning 1 tells the VM that the value on top of the stack is the result. */
    return 1;
  }
  api->getinteger(v, 2, &a);
  api->getinteger(v, 3, &b);
  api->pushinteger(v, a + b);
  return 1;
}

/* abi_upper(s): the string with ASCII letters upper-cased */
static SQInteger abi_upper(HSQUIRRELVM v) {
  const SQChar *s;
  SQInteger n, i;
  SQChar *buf;
  /* The "ts" mask normally rejects a non-string earlier. Should the read still fail, SQ_ERROR
     passes on the error that getstring has set. */
  if (SQ_FAILED(api->getstring(v, 2, &s))) return SQ_ERROR;
  /* The length comes from the VM and not from a search for a terminator, so embedded zero
     characters are kept. */
  n = api->getsize(v, 2);
  buf = api->getscratchpad(v, n + 1);
  /* Lower-case ASCII letters lie 32 above their capitals: 'a' is 97 and becomes 65, 'A'. Other
     characters are copied as they are. */
  for (i = 0; i < n; i++) buf[i] = (s[i] >= 'a' && s[i] <= 'z') ? (SQChar)(s[i] - 32) : s[i];
  /* The explicit length n makes a terminator in buf unnecessary, and the VM owns buf, so nothing
     is freed here. */
  api->pushstring(v, buf, n);
  return 1;
}

/* abi_fail(): raises an error with a message of its own */
static SQInteger abi_fail(HSQUIRRELVM v) { return api->throwerror(v, "abi module says no"); }

/* Adds a native to the root table and leaves the stack as deep as it was. After three pushes the
   root table is at -3, the name at -2 and the closure at -1. newslot consumes the name and the
   closure, and the final pop removes the root table. */
static void reg(HSQUIRRELVM v, const SQChar *name, SQFUNCTION f, SQInteger nparams, const SQChar *mask) {
  api->pushroottable(v);
  api->pushstring(v, name, -1);
  api->newclosure(v, f, 0);
  /* The check and the name are set on the closure at the top of the stack, so both must come
     before newslot pops it. */
  api->setparamscheck(v, nparams, mask);
  api->setnativeclosurename(v, -1, name);
  api->newslot(v, -3, SQFalse);
  api->pop(v, 1);
}

/* Entry point that the host looks up by name. The table has to be stored first because reg already
   calls through api, and 0 is returned once the three natives are registered. */
int SQLoad(HSQUIRRELVM v, ModuleApiTable *table) {
  api = table;
  /* The count of 3 is this plus two arguments. In the mask, t wants a table for this and n takes
     an integer or a float. */
  reg(v, "abi_add", abi_add, 3, "tnn");
  reg(v, "abi_upper", abi_upper, 2, "ts");
  /* A count of 1 allows this and no script arguments. */
  reg(v, "abi_fail", abi_fail, 1, "t");
  return 0;
}

/* Ignores the reason and the data and reports 0 for whatever event it is called with. */
int SQCallback(int reason, void *data) {
  (void)reason;
  (void)data;
  return 0;
}

/* Has no periodic work to do; the test checks merely that the symbol can be found. */
int SQPulse(void) { return 0; }
