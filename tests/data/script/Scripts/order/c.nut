// Load-order probe: prints when its file runs and when it gets onScriptLoad,
// onScriptUnload and the event onProbe.
print("compile c");
function onScriptLoad() { print("load c"); }
function onScriptUnload() { print("unload c"); }
function onProbe() { print("probe c"); }
