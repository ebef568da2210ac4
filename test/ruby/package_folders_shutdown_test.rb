# A package's extraction folder goes at shutdown, whoever still held its
# proxy. Its own process: the plug-in does not start again after shutdown.
require 'test_helper'
require 'model_helpers'
require 'tmpdir'

VorluxTest.load_plugin
VorluxTest.load_probe

class PackageFoldersShutdownTest < Minitest::Test
  include ModelHelpers

  def test_shutdown_removes_every_extraction_folder
    Dir.mktmpdir('packages') do |dir|
      ENV['TMPDIR'] = dir
      package = File.expand_path('../data/proxies/square.vxpk', __dir__)
      define(100)
      ExtInstance.add(101, 100, -1, identity, nil, false)
      top_level(101)
      assert_equal true, ExtDefinition.set_proxy(100, package)
      define(200)
      ExtDefinition.set_proxy(200, package.sub('square.vxpk', '../proxies/square.vxpk'))
      assert_equal 2, Dir.glob(File.join(dir, 'vorlux-package-*')).size, 'two path texts, two proxies'
      assert_equal true, VorluxExt.shutdown
      assert_empty Dir.glob(File.join(dir, 'vorlux-package-*'))
    end
  end
end
