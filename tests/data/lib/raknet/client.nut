// A client-side script as a package would ship it.
function onClientScriptLoad()
{
	print( "client script loaded" );
	AddClientCommand( "hello", function( args ) { print( "hello " + args ); } );
}

function onClientSpawn( class )
{
	print( "spawned as class " + class );
}
