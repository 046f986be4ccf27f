// generator status seen from inside
function g() { yield ::gen.getstatus(); }
::gen <- g(); print(::gen.getstatus()); print(resume ::gen); resume ::gen; print(::gen.getstatus());
